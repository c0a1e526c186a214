#include "desktop/desktop_takeover.h"

#include <ostream>

#include "desktop/saved_desktop.h"

namespace marivelle::desktop {

using platform::ActiveDesktop;
using platform::WallpaperSetting;

DesktopTakeover::DesktopTakeover(DesktopServices services, OverlayPresenter& overlay)
    : services_(services), overlay_(overlay) {
  if (services_.desktop) activeDesktop_ = services_.desktop->createActiveDesktop();
}

void DesktopTakeover::say(const std::string& line) const {
  if (services_.diagnostics) *services_.diagnostics << "marivelle: " << line << "\n" << std::flush;
}

DesktopTakeover::Outcome DesktopTakeover::prepareDesktopMode(const settings::Settings& settings,
                                                             bool preview, int screenWidth,
                                                             int screenHeight,
                                                             platform::WindowHandle mainWindow) {
  keyColour = {settings.overlayRed, settings.overlayGreen, settings.overlayBlue};
  if (preview) return Outcome::Ready;
  if (services_.desktop == nullptr ||
      !overlay_.initDesktopOverlay(screenWidth, screenHeight, keyColour)) {
    overlay_.release();
    if (!settings.desktopMode) {
      // The window needs no overlay: a run in window mode goes on, without desktop mode,
      // rather than end over a mode it was not asked for. Nobody asked for desktop mode, so
      // nothing is said until somebody does.
      return Outcome::WindowModeOnly;
    }
    services_.windows.messageBox(mainWindow, std::string(kOverlayFailedText),
                                 std::string(kOverlayFailedCaption),
                                 platform::MessageBoxIcon::Warning);
    return Outcome::OverlayFailed;
  }
  return Outcome::Ready;
}

bool DesktopTakeover::takeDesktop() {
  platform::DesktopBackground* desktop = services_.desktop;
  if (desktop == nullptr) return false;
  // Everything is read before anything is changed, so the record the store keeps is whole
  // before the first change.
  const platform::DesktopColour colour = desktop->backgroundColour();
  const bool htmlOn = activeDesktop_ != nullptr && desktop->htmlDesktopOn();
  std::string wallpaper;
  bool removeThroughActiveDesktop = false, removeClassic = false;
  if (htmlOn) {
    const std::optional<std::string> shown = activeDesktop_->wallpaper();
    if (shown && !shown->empty() && shown->size() <= platform::kMaxWallpaperText) {
      wallpaper = *shown;
      removeThroughActiveDesktop = true;
    }
  }
  if (!removeThroughActiveDesktop) {
    const WallpaperSetting setting = desktop->wallpaper();
    if (setting.state == WallpaperSetting::State::Unreadable) return false;
    if (setting.state == WallpaperSetting::State::Read) {
      wallpaper = setting.text;
      removeClassic = !wallpaper.empty();
    }
  }
  savedDesktopColour = colour;
  activeDesktopOn = htmlOn;
  savedWallpaper = wallpaper;
  const SavedDesktop record{savedDesktopColour, activeDesktopOn,
                            removeThroughActiveDesktop || removeClassic, savedWallpaper};
  if (!storeSavedDesktop(services_.registry, desktop->identity(), record))
    say("the desktop's background could not be kept in the option store: should this run end "
        "without giving it back, the next start cannot do it");
  takenOver_ = true;

  wallpaperRemoved = false;
  if (removeThroughActiveDesktop) {
    activeDesktop_->setWallpaper("");
    activeDesktop_->applyChanges(ActiveDesktop::Apply::All);
    wallpaperRemoved = true;
  } else if (removeClassic) {
    desktop->setWallpaper("");
    wallpaperRemoved = true;
  }
  if (activeDesktopOn) {
    activeDesktop_->setItemOptions(false, false);
    activeDesktop_->applyChanges(ActiveDesktop::Apply::Refresh);
  }
  paintKeyColour();
  return true;
}

void DesktopTakeover::paintKeyColour() {
  services_.desktop->setBackgroundColour({keyColour.red, keyColour.green, keyColour.blue});
  desktopColourSet = true;
}

bool DesktopTakeover::earlierRunLeftDesktop() {
  return services_.desktop != nullptr &&
         savedDesktopExists(services_.registry, services_.desktop->identity());
}

void DesktopTakeover::giveBackEarlierRun() {
  if (!earlierRunLeftDesktop()) return;
  platform::DesktopBackground& desktop = *services_.desktop;
  const std::string identity = desktop.identity();
  // A record that is not whole was cut short before anything was changed.
  if (const std::optional<SavedDesktop> saved = loadSavedDesktop(services_.registry, identity)) {
    say("giving back the desktop an earlier run left taken over");
    const bool throughActiveDesktop = saved->activeDesktopOn && activeDesktop_ != nullptr;
    if (throughActiveDesktop) {
      activeDesktop_->setItemOptions(true, true);
      activeDesktop_->applyChanges(ActiveDesktop::Apply::Refresh);
    }
    if (saved->wallpaperRemoved) restoreWallpaper(saved->wallpaper, throughActiveDesktop);
    desktop.setBackgroundColour(saved->colour);
  }
  clearSavedDesktop(services_.registry, identity);
}

void DesktopTakeover::restoreWallpaper(const std::string& wallpaper, bool throughActiveDesktop) {
  // A wallpaper on the desktop now was put there by someone else since ours went: it is the
  // user's latest choice, and stays.
  if (throughActiveDesktop) {
    const std::optional<std::string> now = activeDesktop_->wallpaper();
    if (now && !now->empty()) return;
    activeDesktop_->setWallpaper(wallpaper);
    activeDesktop_->applyChanges(ActiveDesktop::Apply::All);
    return;
  }
  const WallpaperSetting now = services_.desktop->wallpaper();
  if (now.state == WallpaperSetting::State::Read && !now.text.empty()) {
    say("a wallpaper was set while the program ran; it stays");
    return;
  }
  if (!services_.desktop->setWallpaper(wallpaper))
    say("the wallpaper to give back no longer exists");
}

void DesktopTakeover::showTrayIcon(bool shown, platform::WindowHandle mainWindow) {
  if (services_.shell == nullptr) return;
  if (shown) {
    services_.shell->addTrayIcon(mainWindow, platform::kTrayIconId, std::string(kTrayTip));
  } else {
    services_.shell->removeTrayIcon(mainWindow, platform::kTrayIconId);
  }
}

bool DesktopTakeover::enterInitialMode(bool desktopMode, bool preview,
                                       platform::WindowHandle mainWindow) {
  if (desktopMode && !preview && !takeDesktop()) return false;
  services_.windows.showWindow(mainWindow, !desktopMode || preview);
  if (desktopMode) {
    showTrayIcon(true, mainWindow);
    trayIconPresent = true;
  }
  return true;
}

bool DesktopTakeover::switchDisplayMode(bool desktopMode, bool preview,
                                        platform::WindowHandle mainWindow) {
  if (preview) return true;
  if (desktopMode) {
    // Taken over while the window still covers the screen, then the window goes.
    if (!takenOver_ && !takeDesktop()) return false;
    services_.windows.showWindow(mainWindow, false);
    // Filled at the next frame, also while paused.
    overlay_.overlayFilled = false;
  } else {
    // The window covers the screen before the desktop comes back under it.
    services_.windows.showWindow(mainWindow, true);
    giveDesktopBack();
  }
  // The icon belongs to desktop mode; the old run toggled it, which is the same as long as
  // it followed the mode, and this cannot drift from it.
  showTrayIcon(desktopMode, mainWindow);
  trayIconPresent = desktopMode;
  return true;
}

void DesktopTakeover::giveDesktopBack() {
  if (!takenOver_) return;
  if (activeDesktopOn) {
    activeDesktop_->setItemOptions(true, true);
    activeDesktop_->applyChanges(ActiveDesktop::Apply::Refresh);
  }
  if (wallpaperRemoved) restoreWallpaper(savedWallpaper, activeDesktopOn);
  wallpaperRemoved = false;
  if (desktopColourSet) {
    services_.desktop->setBackgroundColour(savedDesktopColour);
    desktopColourSet = false;
  }
  // Given back: a later start has nothing to make good.
  clearSavedDesktop(services_.registry, services_.desktop->identity());
  takenOver_ = false;
}

void DesktopTakeover::restoreDesktop(bool preview, platform::WindowHandle mainWindow) {
  showTrayIcon(false, mainWindow);
  trayIconPresent = false;
  if (!preview) giveDesktopBack();
}

}  // namespace marivelle::desktop
