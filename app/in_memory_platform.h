#pragma once
// The program's services in memory: a windowing system with one screen, a shell that
// records its icons and menus, a dialog toolkit a test plays the user of, a clock that
// moves only when slept on or told, instance markers of this process, a registry store in
// memory, desktop mode's overlay and the desktop's background in memory, and a picture
// folder watch a test tells of changes. The headless
// renderer and the tests run the application on it.

#include <map>
#include <ostream>
#include <string>

#include "frame/platform_services.h"
#include "gfx/fixed_font.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/memory_desktop.h"
#include "platform/memory/memory_dialogs.h"
#include "platform/memory/memory_folder_watch.h"
#include "platform/memory/memory_overlay.h"
#include "platform/memory/memory_power.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_shell.h"
#include "platform/memory/memory_window_system.h"

namespace marivelle::app {

class InMemoryPlatform {
 public:
  // One primary screen of the given size at 32 bits; the clock starts one second in.
  InMemoryPlatform(int screenWidth, int screenHeight);

  // Services for a run with this command line (program name first). The registry is `store`
  // when given, else the platform's own memory store.
  frame::PlatformServices services(std::string commandLine,
                                   platform::RegistryStore* store = nullptr);

  platform::ManualClock clock;
  platform::MemoryWindowSystem windows;
  platform::MemoryShell shell;
  platform::MemoryDialogs dialogs;
  platform::MemoryRegistry registry;
  gfx::FixedFontRasterizer fonts;
  // Desktop mode's overlay and the desktop under it.
  platform::MemoryOverlayDisplay overlay;
  platform::MemoryDesktop desktop;
  // Whether the machine runs on its battery: unknown until a test says.
  platform::MemoryPowerStatus power;
  // Changes of the picture folder, as a test reports them.
  platform::MemoryFolderWatch folderWatch;
  // Where what the user should hear of goes; null: nowhere.
  std::ostream* notices = nullptr;
  // Where diagnostics go (as MARIVELLE_DEBUG=1 asks); null: nowhere.
  std::ostream* diagnostics = nullptr;
  // The display the single-instance marker is kept for.
  std::string displayName = ":0";
  // While set, the run finds no drawing layer at all.
  bool noDrawingLayer = false;
};

}  // namespace marivelle::app
