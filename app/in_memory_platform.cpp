/*
 * Fills one PlatformServices with the services held in this object, so the object must outlive the
 * run: the bundle points into it and the adapters callback captures it.
 */
#include "app/in_memory_platform.h"

#include "frame/screen_adapters.h"
#include "platform/memory/memory_instance.h"

namespace marivelle::app {

// Members are built in the header's order, clock, windows, shell, dialogs, so what is passed on
// here exists already; keep that order there.
InMemoryPlatform::InMemoryPlatform(int screenWidth, int screenHeight)
    : windows(screenWidth, screenHeight, &clock), shell(windows), dialogs(windows) {
  // A counter reading of 0 would look like "not stopped" to the frame clock.
  clock.advanceSeconds(1.0);
}

frame::PlatformServices InMemoryPlatform::services(std::string commandLine,
                                                   platform::RegistryStore* store) {
  frame::PlatformServices s{
      .windows = windows,
      .clock = clock,
      .registry = store ? *store : registry,
      .fonts = &fonts,
      .instanceMarker = platform::acquireMemoryInstanceMarker,
      .askFirstInstance = platform::askMemoryInstanceToFront,
      .displayName = displayName,
      .adapters = [this]() -> std::optional<std::vector<gfx::AdapterDescription>> {
        // Looked up at each call, so a change of the flag after services() still takes effect,
        // unlike one of `notices` or `diagnostics`.
        if (noDrawingLayer) return std::nullopt;
        return frame::adaptersForScreens(windows);
      },
      .commandLine = std::move(commandLine),
      .diagnostics = diagnostics,
      .notices = notices,
      .shell = &shell,
      .dialogs = &dialogs,
      .overlay = &overlay,
      .desktop = &desktop,
      .folderWatch = &folderWatch,
  };
  return s;
}

}  // namespace marivelle::app
