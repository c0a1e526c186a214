// The desktop program: the real services of a Linux desktop (Qt and X11, the monotonic
// clock, the SQLite option store, the per-user instance marker, desktop mode's overlay and
// the root window's background) around the application.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "app/run_marivelle.h"
#include "frame/command_line.h"
#include "frame/platform_services.h"
#include "frame/screen_adapters.h"
#include "platform/debug_output.h"
#include "platform/posix/instance_marker.h"
#include "platform/posix/session_signals.h"
#include "platform/posix/steady_clock.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/qt_font_rasterizer.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_shell.h"
#include "platform/qt/qt_window_system.h"
#include "platform/sqlite/sqlite_registry.h"

int main(int argc, char** argv) {
  using namespace marivelle;
  // Before anything else: a signal that comes while the program starts must end it the
  // orderly way too, not the default one.
  std::unique_ptr<platform::SessionSignals> caught = platform::SessionSignals::install();
  // The command line is the program's own; Qt is given only the program name, so it is
  // taken before Qt sees anything.
  const std::string commandLine = frame::joinCommandLine(argc, argv);
  std::ostream* diagnostics = platform::debugOutput();

  platform::QtPlatformResult qt = platform::createQtPlatform(argc, argv, diagnostics, std::move(caught));
  if (!qt.platform) {
    std::fprintf(stderr, "%s\n", qt.error.c_str());
    return 1;
  }
  platform::SteadyClock clock;
  platform::QtFontRasterizer fonts;
  std::unique_ptr<platform::RegistryStore> registry =
      platform::openUserRegistry(diagnostics, platform::printRegistryNotices("marivelle"));
  platform::WindowSystem& windows = qt.platform->windows();
  platform::QtShell shell(windows);
  platform::QtDesktop desktopMode(windows, diagnostics);

  frame::PlatformServices services{
      .windows = windows,
      .clock = clock,
      .registry = *registry,
      .fonts = &fonts,
      .instanceMarker = &platform::acquireInstanceMarker,
      .adapters = [&windows]() -> std::optional<std::vector<gfx::AdapterDescription>> {
        return frame::adaptersForScreens(windows);
      },
      .commandLine = commandLine,
      .diagnostics = diagnostics,
      .notices = &std::cerr,
      .shell = &shell,
      .overlay = desktopMode.overlay(),
      .desktop = desktopMode.desktop(),
  };
  return app::runRippleApp(services);
}
