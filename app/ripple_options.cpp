// The application's side of the options sheet: where it opens, and what its OK sets going
// in the running program.
#include "app/ripple_app.h"
#include "pictures/catalogue.h"
#include "settings/settings_store.h"
#include "water/wave_sources.h"

namespace marivelle::app {

void RippleApp::ShowOptions() {
  // Run for its options alone, the program shows the sheet modal and ends when it closes.
  showOptionsSheet();
}

void RippleApp::openOptionsSheet() {
  if (optionsSheetOpen()) {
    // No second sheet; the one there may be behind another program's windows.
    optionsSheet_.bringToFront();
    return;
  }
  showOptionsSheet();
}

void RippleApp::closeOptionsSheet() {
  optionsSheet_.close();
}

void RippleApp::showOptionsSheet() {
  // Without the stored options the sheet would show the defaults, and its OK would store
  // them over the user's own.
  if (!settingsLoaded_) return;
  if (!dialogMessageFilter)
    dialogMessageFilter = [this](const platform::Message& message) {
      return optionsSheet_.offerMessage(message);
    };
  optionsSheet_.open(mainWindow, ui::kWaterPage, runMode != frame::RunMode::Configure,
                     {[this](const platform::PageNotification& n) { waterPageMessage(n); },
                      [this](const platform::PageNotification& n) { displayPageMessage(n); }});
}

void RippleApp::waterPageMessage(const platform::PageNotification& notification) {
  platform::DialogToolkit& dialogs = *optionsSheet_.dialogs();
  if (notification.event != platform::PageEvent::Apply) {
    optionsSheet_.water.handle(notification, settings, dialogs);
    return;
  }
  // The number of sources and the effect interval are taken over here only, whether or not
  // they changed; the running water had every other slider at once.
  if (runMode != frame::RunMode::Configure) {
    if (water::WaveSourceGroup* sources = engine.waveSources()) {
      sources->resize(static_cast<unsigned>(settings.waveNumber));
      sources->setEffectPeriod(static_cast<float>(settings.effectChangeInterval));
    }
  }
  optionsSheet_.water.takeCheckBoxes(notification.page, settings, dialogs);
  settings::storeWaterSettings(settings, services.registry, registryKey);
}

void RippleApp::displayPageMessage(const platform::PageNotification& notification) {
  platform::DialogToolkit& dialogs = *optionsSheet_.dialogs();
  if (notification.event != platform::PageEvent::Apply) {
    optionsSheet_.display.handle(notification, settings, dialogs);
    return;
  }
  const ui::DisplayPage::Choices chosen = optionsSheet_.display.choices(notification.page, dialogs);
  settings.pictureChangeEnabled = chosen.pictureChange;
  // Switched on again later, the change starts with a fade from the picture shown.
  if (!settings.pictureChangeEnabled) pictureCycle->fadeLevel() = 0;
  if (chosen.desktopMode != settings.desktopMode) {
    if (runMode == frame::RunMode::Configure || runMode == frame::RunMode::Preview) {
      settings.desktopMode = chosen.desktopMode;
    } else {
      // The switch under sceneLock, as the button's; it stays in window mode where no
      // status-area icon could bring the window back.
      toggleDisplayMode();
    }
  }
  // Another fit shows at once: the pictures on show are placed anew.
  if (chosen.pictureFit != settings.pictureFit) {
    settings.pictureFit = chosen.pictureFit;
    if (runMode != frame::RunMode::Configure) pictureCycle->reloadPictures();
  }
  // Rebuilt under sceneLock, and only for a folder that differs byte for byte.
  if (pictures::applyPictureFolder(settings, catalogue, pictureCycle->locks(), chosen.folder))
    watchPictureFolder();
  storeDisplayGroup();
  sceneChanged_ = true;
}

}  // namespace marivelle::app
