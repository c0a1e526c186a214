#pragma once
// The window messages the program's window procedures handle, with the numbers the
// original design gave them, and the message record the queue carries. The Qt backend
// translates native input and window events into these; tests post them directly.

#include <cstdint>

namespace marivelle::platform {

// A window of the program's own, or a foreign window given by its X11 id; 0 is none.
using WindowHandle = std::uintptr_t;

enum : std::uint32_t {
  kWmDestroy = 0x0002,
  kWmPaint = 0x000F,
  kWmClose = 0x0010,
  kWmQuit = 0x0012,
  kWmEraseBackground = 0x0014,
  // Posted by the backend when the session asks the program to end (SIGINT, SIGTERM,
  // SIGHUP): the run ends the orderly way, whatever the mode.
  kWmEndSession = 0x0016,
  // Posted to each window when the screens changed (WindowSystem::displayDevices).
  kWmDisplayChange = 0x007E,
  kWmKeyDown = 0x0100,
  kWmKeyUp = 0x0101,
  kWmChar = 0x0102,
  kWmCommand = 0x0111,
  kWmTimer = 0x0113,
  kWmMouseMove = 0x0200,
  kWmLButtonDown = 0x0201,
  kWmLButtonUp = 0x0202,
  kWmRButtonDown = 0x0204,
  kWmRButtonUp = 0x0205,
  kWmPowerBroadcast = 0x0218,
  kWmUser = 0x0400,
};

// wParam of kWmPowerBroadcast when the system is about to suspend.
inline constexpr std::uintptr_t kPbtApmSuspend = 4;
// wParam of kWmPowerBroadcast when the machine went from its battery to mains power or
// back (platform/power.h says which it is on now).
inline constexpr std::uintptr_t kPbtApmPowerStatusChange = 0x000A;

// Virtual key codes carried by kWmKeyDown.
inline constexpr std::uintptr_t kVkEscape = 0x1B;
inline constexpr std::uintptr_t kVkF1 = 0x70;

// The commands of accelerator table 107: Esc and F1.
inline constexpr std::uint16_t kCommandExit = 40000;
inline constexpr std::uint16_t kCommandOptions = 40001;
// The commands of the status-area icon's menu ("Window Mode" also of a left press on it).
inline constexpr std::uint16_t kCommandMenuOptions = 40006;
inline constexpr std::uint16_t kCommandMenuExit = 40007;
inline constexpr std::uint16_t kCommandWindowMode = 40010;
inline constexpr std::uint16_t kCommandPause = 40011;
inline constexpr std::uint16_t kCommandResume = 40012;

// The program's one status-area icon, and the message its mouse notifications come as:
// wParam the icon's identifier, lParam the mouse message (kWmLButtonDown, kWmRButtonUp).
inline constexpr std::uint32_t kTrayIconId = 555;
inline constexpr std::uint32_t kWmTrayNotify = kWmUser + 407;
// Posted to the main window when a second start of the program asked this one to come to
// the front.
inline constexpr std::uint32_t kWmBringToFront = kWmUser + 408;

// Mouse messages carry the client coordinates in lParam: x in the low 16 bits, y in the high
// 16 bits, each signed.
constexpr std::intptr_t makePointParam(int x, int y) {
  return static_cast<std::intptr_t>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) |
                                    static_cast<std::uint32_t>(x & 0xFFFF));
}
constexpr int pointParamX(std::intptr_t lParam) {
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(lParam) & 0xFFFF);
}
constexpr int pointParamY(std::intptr_t lParam) {
  return static_cast<std::int16_t>((static_cast<std::uint32_t>(lParam) >> 16) & 0xFFFF);
}

struct Message {
  WindowHandle window = 0;
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
};

}  // namespace marivelle::platform
