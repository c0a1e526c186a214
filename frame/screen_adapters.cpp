/*
 * Turns the windowing system's display devices into software adapters, in the order they are
 * listed, passing over mirroring screens, detached screens and empty rectangles.
 */
#include "frame/screen_adapters.h"

#include "gfx/software_adapter.h"

namespace marivelle::frame {

std::vector<gfx::AdapterDescription> adaptersForScreens(const platform::WindowSystem& windows) {
  std::vector<gfx::AdapterDescription> adapters;
  for (const platform::DisplayDevice& screen : windows.displayDevices()) {
    if (!screen.attachedToDesktop || screen.mirroring) continue;
    const platform::Rect& r = screen.desktopRect;
    if (r.width() < 1 || r.height() < 1) continue;
    const gfx::Format format =
        screen.bitsPerPixel == 16 ? gfx::Format::R5G6B5 : gfx::Format::X8R8G8B8;
    const gfx::DisplayMode desktop{r.width(), r.height(), screen.refreshRate, format};
    std::vector<gfx::DisplayMode> modes{desktop};
    // The desktop's own size is skipped so it is not listed twice: a 1024 x 768 desktop gets three
    // modes, a 1920 x 1080 one gets four.
    for (auto [w, h] : {std::pair{640, 480}, {800, 600}, {1024, 768}})
      if (w != desktop.width || h != desktop.height)
        modes.push_back({w, h, screen.refreshRate, format});
    adapters.push_back(
        gfx::softwareAdapter(screen.name, desktop, windows.monitorFromRect(r), std::move(modes)));
    // At most nine adapters; later screens are ignored.
    if (adapters.size() == 9) break;
  }
  return adapters;
}

}  // namespace marivelle::frame
