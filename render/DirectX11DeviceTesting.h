// Test-only access to the process-wide D3D11 device, so each fallback case can run in one test binary.
#pragma once

namespace Vantrel {

/// Destroys the process's device; the next DirectX11Device::Get() makes a new one. Tests only.
void ResetDirectX11DeviceForTesting();

} // namespace Vantrel
