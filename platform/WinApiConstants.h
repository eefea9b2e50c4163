// Numbers of the Windows protocols the host speaks to us (window messages, key codes, Direct3D codes).
// They travel in commands and events and appear in log lines, so they keep their Windows names and values
// on every OS. No OS header here: on Windows this header stands in for the SDK's macros.
#pragma once

#include "platform/Window.h"

#include <cstdint>

namespace Vantrel::Platform {

// Window messages.
inline constexpr std::uint32_t WM_NULL = 0x0000;
inline constexpr std::uint32_t WM_CREATE = 0x0001;
// DestroyWindow sends this to the procedure while the handle is still valid, so a procedure may
// still use its own handle while handling it.
inline constexpr std::uint32_t WM_DESTROY = 0x0002;
inline constexpr std::uint32_t WM_MOVE = 0x0003;
// Its first parameter is compared with SIZE_RESTORED below.
inline constexpr std::uint32_t WM_SIZE = 0x0005;
// Its first parameter is WA_INACTIVE or WA_ACTIVE, declared below.
inline constexpr std::uint32_t WM_ACTIVATE = 0x0006;
// SetFocus in Window.h sends WM_KILLFOCUS to the window losing focus and this one to the window
// gaining it.
inline constexpr std::uint32_t WM_SETFOCUS = 0x0007;
inline constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
// PostQuitMessage queues this for the calling thread, and the frame loop also turns a noted
// termination signal into it.
inline constexpr std::uint32_t WM_QUIT = 0x0012;
inline constexpr std::uint32_t WM_SHOWWINDOW = 0x0018;
// The key messages use 0x0100 to 0x0107; TranslateMessage turns key-down messages into WM_CHAR,
// and UpdateInputState takes key messages into the key state.
inline constexpr std::uint32_t WM_KEYDOWN = 0x0100;
inline constexpr std::uint32_t WM_KEYUP = 0x0101;
inline constexpr std::uint32_t WM_CHAR = 0x0102;
inline constexpr std::uint32_t WM_DEADCHAR = 0x0103;
// The SYS variants are the system-key forms of the four messages above, numbered four higher.
inline constexpr std::uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr std::uint32_t WM_SYSCHAR = 0x0106;
inline constexpr std::uint32_t WM_SYSDEADCHAR = 0x0107;
// Its first parameter is one of the MSGF_ values below.
inline constexpr std::uint32_t WM_ENTERIDLE = 0x0121;
// Mouse messages from here to WM_MOUSEWHEEL carry MK_ flags in their first parameter;
// UpdateInputState takes them into the key state and cursor position.
inline constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x0206;
inline constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr std::uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr std::uint32_t WM_MBUTTONDBLCLK = 0x0209;
inline constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;
inline constexpr std::uint32_t WM_CAPTURECHANGED = 0x0215;
inline constexpr std::uint32_t WM_MOUSELEAVE = 0x02A3;
// Numbers from here up are free for messages of the program's own.
inline constexpr std::uint32_t WM_USER = 0x0400;

// First parameter of WM_ACTIVATE and WM_SIZE.
inline constexpr std::uint64_t WA_INACTIVE = 0;
// These are typed std::uint64_t like Message::wParam, so a message's first parameter compares
// against them without a cast.
inline constexpr std::uint64_t WA_ACTIVE = 1;
inline constexpr std::uint64_t SIZE_RESTORED = 0;

// First parameter of WM_ENTERIDLE: the kind of modal loop that is idle.
inline constexpr std::uint64_t MSGF_DIALOGBOX = 0;
inline constexpr std::uint64_t MSGF_MENU = 2;

// Mouse-message key flags (first parameter of mouse messages).
inline constexpr std::uint64_t MK_LBUTTON = 0x0001;
// Flags combine by bits: a first parameter of 0x0009 is MK_LBUTTON | MK_CONTROL, the left button
// down with Ctrl held.
inline constexpr std::uint64_t MK_RBUTTON = 0x0002;
inline constexpr std::uint64_t MK_SHIFT = 0x0004;
inline constexpr std::uint64_t MK_CONTROL = 0x0008;
inline constexpr std::uint64_t MK_MBUTTON = 0x0010;
inline constexpr std::uint64_t MK_XBUTTON1 = 0x0020;
inline constexpr std::uint64_t MK_XBUTTON2 = 0x0040;

// Flags in the high word (bits 16..31) of a key message's second parameter; the low byte of that word is
// the scan code. KF_EXTENDED marks right Ctrl/Alt and the separate arrow block, KF_REPEAT auto-repeat.
inline constexpr std::uint32_t KF_EXTENDED = 0x0100;
// Test after shifting the second parameter: for a high word of 0x4148, (0x4148 & KF_REPEAT) != 0
// and (0x4148 & KF_EXTENDED) != 0, and the scan code is 0x48.
inline constexpr std::uint32_t KF_REPEAT = 0x4000;

// Virtual-key codes.
inline constexpr int VK_LBUTTON = 0x01;
// Mouse buttons have virtual-key codes too, so GetKeyState reports them like keys.
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_CLEAR = 0x0C;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
// VK_MENU is the Alt key; its left and right forms are VK_LMENU and VK_RMENU.
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_PAUSE = 0x13;
inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
// VK_PRIOR and VK_NEXT are Page Up and Page Down.
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_0 = 0x30; // '0'..'9' and 'A'..'Z' are their own codes
// VK_9 and VK_Z close ranges: a code c is a digit key when VK_0 <= c && c <= VK_9.
inline constexpr int VK_9 = 0x39;
inline constexpr int VK_A = 0x41;
inline constexpr int VK_Z = 0x5A;
inline constexpr int VK_LWIN = 0x5B;
inline constexpr int VK_RWIN = 0x5C;
// Keypad digits are consecutive, so digit n is VK_NUMPAD0 + n; 7 gives 0x67.
inline constexpr int VK_NUMPAD0 = 0x60;
inline constexpr int VK_NUMPAD1 = 0x61;
inline constexpr int VK_NUMPAD2 = 0x62;
inline constexpr int VK_NUMPAD3 = 0x63;
inline constexpr int VK_NUMPAD4 = 0x64;
inline constexpr int VK_NUMPAD5 = 0x65;
inline constexpr int VK_NUMPAD6 = 0x66;
inline constexpr int VK_NUMPAD7 = 0x67;
inline constexpr int VK_NUMPAD8 = 0x68;
inline constexpr int VK_NUMPAD9 = 0x69;
inline constexpr int VK_MULTIPLY = 0x6A;
inline constexpr int VK_ADD = 0x6B;
inline constexpr int VK_SEPARATOR = 0x6C;
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_DECIMAL = 0x6E;
inline constexpr int VK_DIVIDE = 0x6F;
inline constexpr int VK_NUMLOCK = 0x90;
inline constexpr int VK_SCROLL = 0x91;
// The side-specific codes differ from the generic VK_SHIFT, VK_CONTROL and VK_MENU, so a check for
// "any Shift" must accept both forms.
inline constexpr int VK_LSHIFT = 0xA0;
inline constexpr int VK_RSHIFT = 0xA1;
inline constexpr int VK_LCONTROL = 0xA2;
inline constexpr int VK_RCONTROL = 0xA3;
inline constexpr int VK_LMENU = 0xA4;
inline constexpr int VK_RMENU = 0xA5;
// Sent in place of the real key code when an input method editor takes the key.
inline constexpr int VK_PROCESSKEY = 0xE5;

// SetWindowPos flags and insert-after values.
inline constexpr std::uint32_t SWP_NOSIZE = 0x0001;
inline constexpr std::uint32_t SWP_NOMOVE = 0x0002;
inline constexpr std::uint32_t SWP_NOZORDER = 0x0004;
inline constexpr std::uint32_t SWP_NOREDRAW = 0x0008;
inline constexpr std::uint32_t SWP_NOACTIVATE = 0x0010;
inline constexpr std::uint32_t SWP_FRAMECHANGED = 0x0020;
inline constexpr std::uint32_t SWP_SHOWWINDOW = 0x0040;
inline constexpr std::uint32_t SWP_HIDEWINDOW = 0x0080;
inline constexpr std::uint32_t SWP_NOCOPYBITS = 0x0100;
inline constexpr std::uint32_t SWP_NOOWNERZORDER = 0x0200;
inline constexpr std::uint32_t SWP_NOSENDCHANGING = 0x0400;
// These are insertAfter values for SetWindowPos; HWND_TOP shares 0 with "no window".
inline constexpr WindowHandle HWND_TOP = 0;
inline constexpr WindowHandle HWND_BOTTOM = 1;
// As WindowHandle these wrap to 0xFFFFFFFFFFFFFFFF and 0xFFFFFFFFFFFFFFFE.
inline constexpr WindowHandle HWND_TOPMOST = static_cast<WindowHandle>(-1);
inline constexpr WindowHandle HWND_NOTOPMOST = static_cast<WindowHandle>(-2);

// Window slots, styles and class styles.
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
// Styles are 32-bit, while GetWindowLongPtr returns std::int64_t, so test bits as (style &
// WS_VISIBLE) != 0 rather than comparing whole values.
inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
// Read through GWL_EXSTYLE, not GWL_STYLE.
inline constexpr std::uint32_t WS_EX_TOPMOST = 0x00000008;
inline constexpr std::uint32_t CS_VREDRAW = 0x0001;
inline constexpr std::uint32_t CS_HREDRAW = 0x0002;

// HRESULTs. Signed like the Windows type, so a failure is negative; logged as "err 0x%x".
using HResult = std::int32_t;
inline constexpr HResult S_OK = 0;
// The casts keep the bit pattern: 0x80004005 becomes -2147467259, so hr < 0 detects every failure
// here while "err 0x%x" still prints 80004005.
inline constexpr HResult E_NOTIMPL = static_cast<HResult>(0x80004001);
inline constexpr HResult E_FAIL = static_cast<HResult>(0x80004005);
inline constexpr HResult E_OUTOFMEMORY = static_cast<HResult>(0x8007000E);
inline constexpr HResult E_INVALIDARG = static_cast<HResult>(0x80070057);
// DXGI_ERROR_NOT_FOUND and DXGI_ERROR_UNSUPPORTED share one high word; only their low bits differ.
inline constexpr HResult DXGI_ERROR_NOT_FOUND = static_cast<HResult>(0x887A0002);
inline constexpr HResult DXGI_ERROR_UNSUPPORTED = static_cast<HResult>(0x887A0004);
inline constexpr HResult D3DERR_NOTAVAILABLE = static_cast<HResult>(0x8876086A);
inline constexpr HResult D3DERR_INVALIDCALL = static_cast<HResult>(0x8876086C);

// DXGI formats.
inline constexpr std::uint32_t DXGI_FORMAT_UNKNOWN = 0;
// DXGI and Direct3D 9 number formats independently, so a format must be translated between the two
// tables, never copied as a number.
inline constexpr std::uint32_t DXGI_FORMAT_R10G10B10A2_UNORM = 24;
inline constexpr std::uint32_t DXGI_FORMAT_B5G6R5_UNORM = 85;
inline constexpr std::uint32_t DXGI_FORMAT_B5G5R5A1_UNORM = 86;
inline constexpr std::uint32_t DXGI_FORMAT_B8G8R8A8_UNORM = 87;
inline constexpr std::uint32_t DXGI_FORMAT_B8G8R8X8_UNORM = 88;

// Direct3D 9 formats.
inline constexpr std::uint32_t D3DFMT_A8R8G8B8 = 21;
inline constexpr std::uint32_t D3DFMT_X8R8G8B8 = 22;
inline constexpr std::uint32_t D3DFMT_R5G6B5 = 23;
inline constexpr std::uint32_t D3DFMT_A1R5G5B5 = 25;
inline constexpr std::uint32_t D3DFMT_A2B10G10R10 = 31;
inline constexpr std::uint32_t D3DFMT_D16 = 80;

// Direct3D feature levels and driver types. Direct3D 10.1 numbers its hardware driver 0, Direct3D 11 1.
inline constexpr std::uint32_t D3D_FEATURE_LEVEL_9_1 = 0x9100;
inline constexpr std::uint32_t D3D_FEATURE_LEVEL_9_2 = 0x9200;
inline constexpr std::uint32_t D3D_FEATURE_LEVEL_9_3 = 0x9300;
inline constexpr std::uint32_t D3D_FEATURE_LEVEL_10_0 = 0xA000;
inline constexpr std::uint32_t D3D_FEATURE_LEVEL_10_1 = 0xA100;
inline constexpr std::uint32_t D3D_FEATURE_LEVEL_11_0 = 0xB000;
inline constexpr std::uint32_t D3D_DRIVER_TYPE_UNKNOWN = 0;
inline constexpr std::uint32_t D3D_DRIVER_TYPE_HARDWARE = 1;
inline constexpr std::uint32_t D3D_DRIVER_TYPE_WARP = 5;
inline constexpr std::uint32_t D3D10_DRIVER_TYPE_HARDWARE = 0;
inline constexpr std::uint32_t D3D11_SDK_VERSION = 7;
inline constexpr std::uint32_t D3D10_1_SDK_VERSION = 0x20;
inline constexpr std::uint32_t D3D_SDK_VERSION = 32;

// Texture description fields (Direct3D 11 and 10 share the numbers).
inline constexpr std::uint32_t D3D11_USAGE_DEFAULT = 0;
inline constexpr std::uint32_t D3D11_USAGE_STAGING = 3;
// Bind flags combine: D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET is 0x28.
inline constexpr std::uint32_t D3D11_BIND_SHADER_RESOURCE = 0x8;
inline constexpr std::uint32_t D3D11_BIND_RENDER_TARGET = 0x20;
inline constexpr std::uint32_t D3D11_CPU_ACCESS_WRITE = 0x10000;
inline constexpr std::uint32_t D3D11_RESOURCE_MISC_SHARED = 0x2;
inline constexpr std::uint32_t D3D11_MAP_WRITE = 2;

// Direct3D 9 device, pool, usage, lock and presentation values.
inline constexpr std::uint32_t D3DDEVTYPE_HAL = 1;
inline constexpr std::uint32_t D3DPOOL_DEFAULT = 0;
inline constexpr std::uint32_t D3DUSAGE_RENDERTARGET = 1;
// Lock flags combine: D3DLOCK_DISCARD | D3DLOCK_DONOTWAIT is 0x6000.
inline constexpr std::uint32_t D3DLOCK_DISCARD = 0x2000;
inline constexpr std::uint32_t D3DLOCK_DONOTWAIT = 0x4000;
inline constexpr std::uint32_t D3DSWAPEFFECT_DISCARD = 1;
// The high bit alone, so it fits std::uint32_t but not a signed 32-bit int.
inline constexpr std::uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;
inline constexpr std::uint32_t D3DCREATE_FPU_PRESERVE = 0x2;
// Creation flags combine by bits like the lock flags above.
inline constexpr std::uint32_t D3DCREATE_MULTITHREADED = 0x4;
inline constexpr std::uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
inline constexpr std::uint32_t D3DTEXF_NONE = 0;

// System cursor ids (the IDC_ resource numbers): the cursor handles of the cursor-change event.
inline constexpr std::uint64_t IDC_ARROW = 32512;
inline constexpr std::uint64_t IDC_IBEAM = 32513;
inline constexpr std::uint64_t IDC_WAIT = 32514;
inline constexpr std::uint64_t IDC_CROSS = 32515;
// The four sizing cursors are consecutive, 32642 to 32645, and IDC_SIZEALL follows at 32646.
inline constexpr std::uint64_t IDC_SIZENWSE = 32642;
inline constexpr std::uint64_t IDC_SIZENESW = 32643;
inline constexpr std::uint64_t IDC_SIZEWE = 32644;
inline constexpr std::uint64_t IDC_SIZENS = 32645;
inline constexpr std::uint64_t IDC_SIZEALL = 32646;
inline constexpr std::uint64_t IDC_NO = 32648;
inline constexpr std::uint64_t IDC_HAND = 32649;
inline constexpr std::uint64_t IDC_APPSTARTING = 32650;
inline constexpr std::uint64_t IDC_HELP = 32651;

} // namespace Vantrel::Platform
