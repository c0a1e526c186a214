#pragma once
// Everything the program takes from the system it runs on, in one place: the real entry
// fills it with the desktop's services, tests and the headless renderer with the in-memory
// ones, and both then run the same application through the same frame.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/command_line.h"
#include "gfx/direct3d.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/dialog.h"
#include "platform/folder_watch.h"
#include "platform/font.h"
#include "platform/instance.h"
#include "platform/overlay.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/window_system.h"

namespace marivelle::frame {

struct PlatformServices {
  platform::WindowSystem& windows;
  platform::Clock& clock;
  platform::RegistryStore& registry;
  // The rasteriser of the in-scene text; null: the scene has no text (nor buttons).
  platform::FontRasterizer* fonts = nullptr;
  // Null: no single-instance check is made.
  platform::InstanceMarkerFactory instanceMarker = nullptr;
  // How a second start asks the first to come to the front; null: it cannot.
  platform::InstanceFrontRequest askFirstInstance = nullptr;
  // The display the single-instance marker is kept for, as the user names it (":1"); empty
  // when it is not known.
  std::string displayName = {};
  // The adapters of the screens (see adaptersForScreens); nothing when no drawing layer can
  // be had at all. Unset counts as nothing.
  std::function<std::optional<std::vector<gfx::AdapterDescription>>()> adapters;
  // The whole command line, program name first (joinCommandLine builds it from argv).
  std::string commandLine;
  // The run mode and window when the program's options chose them already (a screen-saver
  // host's window, named by --root or --window-id); unset: commandLine is read as a screen
  // saver's.
  std::optional<CommandLine> command = std::nullopt;
  // Where diagnostics go (MARIVELLE_DEBUG=1, see platform/debug_output.h); null: nowhere.
  std::ostream* diagnostics = nullptr;
  // Where what the user should hear of goes (a picture refused for its cost, once); null:
  // nowhere.
  std::ostream* notices = nullptr;
  // The status-area icon and its popup menu; null: the program has neither.
  platform::Shell* shell = nullptr;
  // The options sheet's toolkit; null: the program has no options to show.
  platform::DialogToolkit* dialogs = nullptr;
  // Desktop mode's overlay and the desktop's background; null: desktop mode cannot be shown.
  platform::OverlayDisplay* overlay = nullptr;
  platform::DesktopBackground* desktop = nullptr;
  // Tells when the picture folder's files change; null: the folder is read at the start and
  // when another is chosen only.
  platform::FolderWatch* folderWatch = nullptr;
  // Told when the end of the run begins (a quit, the session's end, a fatal condition), so
  // that the system can hold it to a deadline; null: nothing is told.
  std::function<void()> endBegun = {};
};

}  // namespace marivelle::frame
