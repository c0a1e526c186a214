#pragma once
// The drawing layer's adapters for the screens the windowing system lists: one software
// adapter per screen that is part of the desktop, tied to the screen's monitor.

#include <vector>

#include "gfx/direct3d.h"
#include "platform/window_system.h"

namespace marivelle::frame {

// Each screen's desktop mode is its size and depth (32 bits: X8R8G8B8, 16: R5G6B5). The
// software device can draw a window of any size, but the device list only confirms
// formats that some mode of at least 640 x 400 offers, so every adapter also lists 640 x 480,
// 800 x 600 and 1024 x 768 in the desktop's format: a screen smaller than that (a small
// virtual screen, the headless renderer's) still gets its device.
std::vector<gfx::AdapterDescription> adaptersForScreens(const platform::WindowSystem& windows);

}  // namespace marivelle::frame
