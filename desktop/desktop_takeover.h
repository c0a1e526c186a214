#pragma once
// Everything desktop mode changes on the user's desktop, and how it is given back. At
// start-up (outside a preview) the overlay is set up, the desktop's background colour and
// wallpaper are saved and the wallpaper taken away, the HTML desktop switched off and the
// background painted in the key colour, so the overlay shows wherever the desktop does; the
// initial display mode then shows or hides the window and adds the status-area icon. The
// switch between the display modes moves the window, the icon and the background colour;
// the wallpaper stays away for the whole run. At the end everything is put back.
//
// What is saved goes to the option store before anything is changed and is cleared once it
// has been given back: a start that finds such a record for its desktop was preceded by a
// run that ended without giving the desktop back (only one run at a time takes a desktop
// over: the single-instance marker of a run sees to it), and gives it back first. A
// wallpaper someone else put on the desktop while the program ran is left where it is.

#include <iosfwd>
#include <memory>
#include <string>

#include "desktop/overlay_presenter.h"
#include "platform/desktop.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/window_system.h"
#include "settings/settings.h"

namespace marivelle::desktop {

inline constexpr std::string_view kOverlayFailedCaption = "Marivelle Initialization Error";
inline constexpr std::string_view kOverlayFailedText =
    "Cannot create the overlay of desktop mode!\nDesktop mode needs an X session with shared "
    "memory (the MIT-SHM extension) and a color depth of 24 or 32 bits, which this display does "
    "not offer. Start Marivelle with --window, or turn off \"Enable Desktop Mode\" in its options "
    "(marivelle /c), and try again!\nThis program will exit!";
inline constexpr std::string_view kTrayTip = "Marivelle";

struct DesktopServices {
  platform::WindowSystem& windows;
  platform::RegistryStore& registry;
  // Null: no status-area icon.
  platform::Shell* shell = nullptr;
  // Null: the desktop's background cannot be changed, and desktop mode cannot be shown.
  platform::DesktopBackground* desktop = nullptr;
  // Where diagnostics go (MARIVELLE_DEBUG=1); null: nowhere.
  std::ostream* diagnostics = nullptr;
};

class DesktopTakeover {
 public:
  // Makes the HTML desktop's interface where the desktop has one.
  DesktopTakeover(DesktopServices services, OverlayPresenter& overlay);

  enum class Outcome {
    TakenOver,            // desktop mode can be shown (or a preview, which changes nothing)
    WindowModeOnly,       // no overlay could be had, and the run starts in window mode: the
                          // desktop is left alone and desktop mode is not offered
    OverlayFailed,        // no overlay could be had for a run that starts in desktop mode:
                          // the message has been shown and the run must end (exit code 0)
    WallpaperUnreadable,  // the wallpaper setting cannot be read: nothing has been changed
  };
  // The takeover, given the settings just loaded and the saver window's size.
  Outcome takeOverDesktop(const settings::Settings& settings, bool preview, int screenWidth,
                          int screenHeight, platform::WindowHandle mainWindow);
  // The window shown (window mode, or a preview) or hidden, and the icon in desktop mode.
  void enterInitialMode(bool desktopMode, bool preview, platform::WindowHandle mainWindow);
  // After the display mode changed to `desktopMode`.
  void switchDisplayMode(bool desktopMode, bool preview, platform::WindowHandle mainWindow);
  // The icon goes whether or not there is one; outside a preview the desktop is given back.
  void restoreDesktop(bool preview, platform::WindowHandle mainWindow);

  // Whether desktop mode can be shown on this run.
  bool desktopModeAvailable() const { return overlay_.created(); }

  // The key colour in force for this run: copied from the settings once, at the takeover.
  KeyColour keyColour;
  platform::DesktopColour savedDesktopColour;
  bool activeDesktopOn = false;
  std::string savedWallpaper;
  bool wallpaperRemoved = false;
  bool desktopColourSet = false;
  bool trayIconPresent = false;

 private:
  void showTrayIcon(bool shown, platform::WindowHandle mainWindow);
  void paintKeyColour();
  // A record left by a run that did not give its desktop back.
  void restoreLeftBehind();
  void restoreWallpaper(const std::string& wallpaper, bool throughActiveDesktop);
  void say(const std::string& line) const;

  DesktopServices services_;
  OverlayPresenter& overlay_;
  std::unique_ptr<platform::ActiveDesktop> activeDesktop_;
  bool takenOver_ = false;
};

}  // namespace marivelle::desktop
