#pragma once
// Everything desktop mode changes on the user's desktop, and how it is given back. At
// start-up (outside a preview) the overlay is set up; nothing on the desktop changes for a
// run in window mode. Entering desktop mode (at the start, or by a switch) saves the
// desktop's background colour and wallpaper, takes the wallpaper away, switches the HTML
// desktop off and paints the background in the key colour, so the overlay shows wherever
// the desktop does; leaving it for window mode gives all of that back at once, as the end
// of the run does. Window mode leaves the desktop as the user has it, on every monitor.
//
// What is saved goes to the option store before anything is changed and is cleared once it
// has been given back: a start that finds such a record for its desktop while no other run
// of the program lives (the single-instance marker says so) was preceded by a run that
// ended without giving the desktop back, and gives it back before anything else. A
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
    Ready,           // desktop mode can be shown (or a preview, which changes nothing)
    WindowModeOnly,  // no overlay could be had, and the run starts in window mode: desktop
                     // mode is not offered
    OverlayFailed,   // no overlay could be had for a run that starts in desktop mode: the
                     // message has been shown and the run must end (exit code 0)
  };
  // The key colour and, outside a preview, the overlay, given the settings just loaded and
  // the saver window's size. Nothing on the desktop changes here.
  Outcome prepareDesktopMode(const settings::Settings& settings, bool preview, int screenWidth,
                             int screenHeight, platform::WindowHandle mainWindow);
  // The window shown (window mode, or a preview) or hidden, and the icon in desktop mode,
  // which takes the desktop over first. False, with nothing changed, when the desktop cannot
  // be taken over (its wallpaper setting cannot be read).
  bool enterInitialMode(bool desktopMode, bool preview, platform::WindowHandle mainWindow);
  // After the display mode changed to `desktopMode`: desktop mode takes the desktop over,
  // window mode gives it back. False, with nothing changed, when desktop mode cannot take
  // the desktop over.
  bool switchDisplayMode(bool desktopMode, bool preview, platform::WindowHandle mainWindow);
  // The icon goes whether or not there is one; a desktop taken over is given back.
  void restoreDesktop(bool preview, platform::WindowHandle mainWindow);

  // Whether the store holds a record of a run that did not give this desktop back (or of
  // one that is still in desktop mode: only the single-instance marker tells them apart).
  bool earlierRunLeftDesktop();
  // Gives back what that record says and clears it; nothing when there is none.
  void giveBackEarlierRun();

  // Whether desktop mode can be shown on this run.
  bool desktopModeAvailable() const { return overlay_.created(); }
  // Whether the desktop is taken over now.
  bool desktopTakenOver() const { return takenOver_; }

  // The key colour in force for this run: copied from the settings once, at the start.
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
  // Saves the background (in the store first) and takes it over; false, with nothing
  // changed, when the wallpaper setting cannot be read.
  bool takeDesktop();
  void giveDesktopBack();
  void restoreWallpaper(const std::string& wallpaper, bool throughActiveDesktop);
  void say(const std::string& line) const;

  DesktopServices services_;
  OverlayPresenter& overlay_;
  std::unique_ptr<platform::ActiveDesktop> activeDesktop_;
  bool takenOver_ = false;
};

}  // namespace marivelle::desktop
