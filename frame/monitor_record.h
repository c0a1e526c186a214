#pragma once
// One display device that takes part in the desktop, as the frame lists them before the
// drawing layer is asked anything: the device list ties each adapter to one of these, and
// the per-screen settings are numbered by them.

#include <cstdint>

#include "platform/messages.h"
#include "platform/window_system.h"

namespace marivelle::frame {

inline constexpr int kMaxMonitors = 9;

// Where the error box is on a monitor and how fast it drifts, in pixels and pixels per
// second. Width 0: not placed yet.
struct ErrorBox {
  float x = 0, y = 0, width = 0, height = 0, speedX = 0, speedY = 0;
};

struct MonitorRecord {
  std::uintptr_t monitorHandle = 0;   // 0: not part of the desktop
  platform::Rect desktopRect;         // zero when not part of the desktop
  int adapterOrdinal = -1;            // the adapter that drives it, once the device list knows
  platform::WindowHandle window = 0;  // the saver window, on record 0 only
  ErrorBox errorBox;
  double scale = 1.0;    // device pixels per logical pixel of its user interface
  bool primary = false;  // the system's primary screen, at the origin
};

}  // namespace marivelle::frame
