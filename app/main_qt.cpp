// The desktop program: the real services of a Linux desktop (Qt and X11, the monotonic
// clock, the SQLite option store, the per-user instance marker, desktop mode's overlay and
// the root window's background) around the application.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_arguments.h"
#include "app/run_marivelle.h"
#include "frame/command_line.h"
#include "frame/platform_services.h"
#include "frame/screen_adapters.h"
#include "platform/debug_output.h"
#include "platform/posix/end_deadline.h"
#include "platform/posix/instance_marker.h"
#include "platform/posix/session_signals.h"
#include "platform/posix/steady_clock.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_folder_watch.h"
#include "platform/qt/qt_font_rasterizer.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_shell.h"
#include "platform/qt/qt_window_system.h"
#include "platform/sqlite/sqlite_registry.h"
#include "settings/settings_store.h"
#include "store/registry_messages.h"

namespace {

using namespace marivelle;

// The display mode the run will start in: desktop mode lives on the X11 desktop.
bool storedDesktopMode(platform::RegistryStore& registry) {
  settings::Settings stored;
  settings::LoadSettings(stored, registry, settings::kRegistryKeyPath);
  return stored.desktopMode;
}

// The window --root draws into: the one the host names, else the (virtual) root. Nothing,
// with the reason said, when the host's name is not a window id.
std::optional<platform::WindowHandle> rootHost(const platform::QtWindowSystem& windows) {
  const char* named = std::getenv("XSCREENSAVER_WINDOW");
  if (named == nullptr || *named == '\0') return windows.rootWindow();
  if (const std::optional<platform::WindowHandle> id = frame::parseWindowId(named)) return id;
  std::fprintf(stderr, "marivelle: XSCREENSAVER_WINDOW is '%s', which is not a window id\n",
               app::printableArgument(named).c_str());
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else: however the display behaves, the end of the process is held to a
  // deadline once it has begun.
  platform::installEndDeadline();
  // A signal that comes while the program starts must end it the orderly way too, not the
  // default one.
  std::unique_ptr<platform::SessionSignals> caught = platform::SessionSignals::install();

  // The command line is the program's own; Qt is given none of it, so it is read before Qt
  // sees anything. Help, the version and mistakes need no display.
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  const app::ProgramArguments arguments = app::readProgramArguments(args);
  switch (arguments.action) {
    case app::ProgramAction::ShowHelp:
      std::fputs(app::programUsage().c_str(), stdout);
      return 0;
    case app::ProgramAction::ShowVersion:
      std::fputs(app::programVersion().c_str(), stdout);
      return 0;
    case app::ProgramAction::UsageError:
      std::fprintf(stderr, "%s\n", arguments.error.c_str());
      return 2;
    case app::ProgramAction::Run:
      break;
  }
  const std::string commandLine = frame::joinCommandLine(argc, argv);
  // --window and --desktop run as /s does, in the mode they name.
  const bool modeOfThisRun = arguments.displayMode != app::RunDisplayMode::Stored;
  const frame::CommandLine saver = modeOfThisRun ? frame::CommandLine{frame::RunMode::Test, 0}
                                                 : frame::ParseCommandLine(commandLine);
  std::ostream* diagnostics = platform::debugOutput();
  std::unique_ptr<platform::RegistryStore> registry =
      platform::openUserRegistry(diagnostics, store::printRegistryNotices("marivelle"));

  // What draws into other programs' windows, and desktop mode, work only on X11: they hold
  // Qt to it, and say so in one line when there is no X display. Desktop mode asked for this
  // run alone gives way to window mode instead, as the Desktop Mode button does, and says so.
  platform::QtPlatformOptions platformOptions;
  bool desktopModeAsked = arguments.displayMode == app::RunDisplayMode::Desktop;
  if (arguments.host != app::HostWindow::None) {
    platformOptions.needsX11 = arguments.hostOption;
  } else if (saver.runMode == frame::RunMode::Preview) {
    platformOptions.needsX11 = "/p";
  } else if (!modeOfThisRun && frame::isWindowMode(saver.runMode) && storedDesktopMode(*registry)) {
    desktopModeAsked = true;
    platformOptions.needsX11 = "desktop mode";
    platformOptions.x11Hint = "marivelle --window runs window mode";
  }
  platform::QtPlatformResult qt =
      platform::createQtPlatform(argc, argv, diagnostics, std::move(caught), platformOptions);
  if (!qt.platform) {
    std::fprintf(stderr, "%s\n", qt.error.c_str());
    return 1;
  }
  platform::SteadyClock clock;
  platform::QtFontRasterizer fonts;
  platform::QtWindowSystem& windows = qt.platform->windows();
  platform::QtShell shell(windows);
  platform::QtDialogs dialogs(qt.platform->windows());

  // The run mode the options chose: a host's window, named by option, runs as a preview
  // does (drawn at the window's size, following it, ended by the host); --window and
  // --desktop as /s.
  std::optional<frame::CommandLine> chosen;
  if (arguments.host == app::HostWindow::Root) {
    const std::optional<platform::WindowHandle> root = rootHost(windows);
    if (!root) return 1;
    chosen = frame::CommandLine{frame::RunMode::Preview, *root};
  } else if (arguments.host == app::HostWindow::WindowId) {
    chosen = frame::CommandLine{frame::RunMode::Preview, arguments.window};
  } else if (modeOfThisRun) {
    chosen = saver;
  }
  platform::QtDesktop desktopMode(windows, diagnostics, desktopModeAsked);
  platform::QtFolderWatch pictureFolderWatch;

  frame::PlatformServices services{
      .windows = windows,
      .clock = clock,
      .registry = *registry,
      .fonts = &fonts,
      .instanceMarker = &platform::acquireInstanceMarker,
      .askFirstInstance = &platform::askInstanceToFront,
      .displayName = platform::instanceMarkerOptionsFromEnvironment().scope,
      .adapters = [&windows]() -> std::optional<std::vector<gfx::AdapterDescription>> {
        return frame::adaptersForScreens(windows);
      },
      .commandLine = commandLine,
      .command = chosen,
      .diagnostics = diagnostics,
      .notices = &std::cerr,
      .shell = &shell,
      .dialogs = &dialogs,
      .overlay = desktopMode.overlay(),
      .desktop = desktopMode.desktop(),
      .folderWatch = &pictureFolderWatch,
      .power = qt.platform->power(),
      .endBegun = [] { platform::armEndDeadline(platform::kOrderlyEndMilliseconds); },
  };
  app::RippleOptions options;
  std::string seedComplaint;
  options.seed = app::seedFromEnvironment(std::getenv("MARIVELLE_SEED"), seedComplaint);
  if (!seedComplaint.empty()) std::fprintf(stderr, "%s\n", seedComplaint.c_str());
  if (modeOfThisRun) options.desktopMode = arguments.displayMode == app::RunDisplayMode::Desktop;
  const int result = app::runRippleApp(services, std::move(options));
  // The program's own work is done: the options are stored and the desktop is given back.
  // The store closes now; what is left is Qt's clean-up, which can wait for ever on a
  // display that went away as the program ended (a Wayland compositor's end does that).
  registry.reset();
  platform::endWorkDone(result);
  platform::armEndDeadline(platform::kTeardownMilliseconds);
  return result;
}
