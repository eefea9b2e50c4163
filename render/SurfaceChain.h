// The choice of a browser's surface backend: D3D11, then D3D10.1, then D3D9Ex, as far as the Windows
// version class allows.
#pragma once

#include "render/IDirectXHelper.h"
#include "wire/SharedTypes.h"

#include <cstdint>
#include <memory>

namespace Vantrel {

/// The lowest Windows version class that may use each backend.
inline constexpr std::int32_t DirectX11MinimumVersionClass = 3;
inline constexpr std::int32_t DirectX10MinimumVersionClass = 2;
inline constexpr std::int32_t DirectX9MinimumVersionClass = 1;

/// Tries each backend the version class allows, in the order D3D11, D3D10.1, D3D9Ex, and returns the first
/// that initialised, setting `succeededDxVersion` to 11, 10 or 9; each one that did not is dropped with the
/// WARNING "DX<n>Helper is not available". Empty when none worked (or class 0, which tries none).
std::shared_ptr<IDirectXHelper> MakeSurfaceBackend(std::int32_t windowsVersion, std::int32_t width,
                                                   std::int32_t height, Platform::WindowHandle window,
                                                   const Pelto::DxAdapterInfo& adapter,
                                                   std::int32_t& succeededDxVersion);

} // namespace Vantrel
