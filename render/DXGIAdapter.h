// Choice of the display adapter the host renders on.
#pragma once

#include "render/gpu/Gpu.h"
#include "wire/SharedTypes.h"

#include <memory>

namespace Vantrel {

/// The first adapter whose vendor, device, subsystem and revision ids equal the low 32 bits of the
/// target's, or null (also when the target's vendor or device id is 0). Logs the target and every
/// adapter looked at under "Vantrel::GetDXGIAdapter" at DEBUG.
std::shared_ptr<Gpu::Adapter> GetDXGIAdapter(const Pelto::DxAdapterInfo& target);

/// Logs the seven lines that describe an adapter ("VendorId: %u" ... "SharedSystemMemory: %zu") at DEBUG.
void LogAdapterDesc(const char* tag, const Gpu::AdapterDesc& desc);

} // namespace Vantrel
