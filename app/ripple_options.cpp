// The application's side of the options sheet: where it opens, and what its OK sets going
// in the running program.
#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/ripple_app.h"
#include "pictures/catalogue.h"
#include "settings/settings_store.h"
#include "water/rain.h"
#include "water/wave_sources.h"

namespace marivelle::app {

void RippleApp::ShowOptions() {
  // Run for its options alone, the program shows the sheet modal and ends when it closes,
  // once what its OK stored has been written or found not to be.
  showOptionsSheet();
  finishStoring();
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
  if (notification.event == platform::PageEvent::Destroyed) undoOptionEdits();
  if (notification.event != platform::PageEvent::Apply) {
    optionsSheet_.water.handle(notification, settings, optionsSheet_.edits, dialogs);
    return;
  }
  // OK: what the pages changed stays.
  optionsSheet_.edits.keep();
  // The number of sources and the effect interval are taken over here only, whether or not
  // they changed; the running water had every other slider at once.
  if (runMode != frame::RunMode::Configure) {
    if (water::WaveSourceGroup* sources = engine.waveSources()) {
      sources->resize(static_cast<unsigned>(settings.waveNumber));
      sources->setEffectPeriod(static_cast<float>(settings.effectChangeInterval));
    }
  }
  optionsSheet_.water.takeCheckBoxes(notification.page, settings, dialogs);
  storeOptions(settings::SettingsGroup::Water);
}

void RippleApp::displayPageMessage(const platform::PageNotification& notification) {
  platform::DialogToolkit& dialogs = *optionsSheet_.dialogs();
  if (notification.event == platform::PageEvent::Destroyed) undoOptionEdits();
  if (notification.event != platform::PageEvent::Apply) {
    optionsSheet_.display.handle(notification, settings, optionsSheet_.edits, dialogs);
    return;
  }
  optionsSheet_.edits.keep();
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
  // On the battery, what it now asks for is done at once.
  if (chosen.onBattery != settings.onBattery) {
    settings.onBattery = chosen.onBattery;
    if (runMode != frame::RunMode::Configure) followPowerStatus();
  }
  // Rebuilt under sceneLock, and only for a folder that differs byte for byte.
  if (pictures::applyPictureFolder(settings, catalogue, pictureCycle->locks(), chosen.folder))
    watchPictureFolder();
  storeOptions(settings::SettingsGroup::Display);
  sceneChanged_ = true;
}

void RippleApp::undoOptionEdits() {
  // A sheet ended without OK (Cancel, its window closed, Esc, the program's end) leaves
  // the options as they were when it opened, as users expect of Cancel.
  if (optionsSheet_.edits.empty()) return;
  optionsSheet_.edits.undo(settings);
  if (runMode == frame::RunMode::Configure) return;
  // And what the running water took over from the edited values meanwhile: a countdown set
  // from them waits no longer than the values put back allow; the wave sources have their
  // number and effect interval again, had a restore of the device handed them the edited
  // ones.
  engine.rainCountdown() =
      std::min(engine.rainCountdown(), water::rainPeriod(settings.rainDensity));
  pictureCycle->limitCountdown();
  if (water::WaveSourceGroup* sources = engine.waveSources()) {
    if (sources->count() != static_cast<unsigned>(settings.waveNumber))
      sources->resize(static_cast<unsigned>(settings.waveNumber));
    if (sources->fields().period != static_cast<float>(settings.effectChangeInterval))
      sources->setEffectPeriod(static_cast<float>(settings.effectChangeInterval));
  }
}

void RippleApp::storeOptions(settings::SettingsGroup group) {
  const settings::OptionStore::StoreResult stored = group == settings::SettingsGroup::Display
                                                        ? storeDisplayGroup()
                                                        : optionStore_.store(group, settings);
  if (!stored.failures.empty()) tellOptionsUnsaved(stored.failures);
  // A write left waiting on a busy store goes on; what it meets is looked at now and then.
  if (stored.outcome == settings::StoreWorker::Outcome::Pending && mainWindow != 0)
    windows.setTimer(mainWindow, kStoreWatchTimer, kStoreWatchMilliseconds);
}

namespace {

// "Rain, Overlay (the option store ... is in use by another program)", one reason a line.
std::vector<std::string> unsavedLines(const std::vector<settings::StoreFailure>& failures) {
  std::vector<std::pair<std::string, std::string>> byReason;  // reason, names
  for (const settings::StoreFailure& f : failures) {
    auto it = std::find_if(byReason.begin(), byReason.end(),
                           [&](const auto& r) { return r.first == f.reason; });
    if (it == byReason.end()) {
      byReason.emplace_back(f.reason, f.name);
    } else {
      it->second += ", " + f.name;
    }
  }
  std::vector<std::string> lines;
  for (const auto& [reason, names] : byReason) lines.push_back(names + " (" + reason + ")");
  return lines;
}

}  // namespace

void RippleApp::tellOptionsUnread(const std::string& reason) {
  if (services.notices) {
    *services.notices << "marivelle: the saved options could not be read (" << reason
                      << "); this run uses the default options and will not change the saved ones\n"
                      << std::flush;
  }
  if (runMode == frame::RunMode::Preview) return;
  std::string text = std::string(kUnreadOptionsText) + reason + std::string(kUnreadOptionsMeaning);
  if (mainWindow == 0) {
    // The sheet of a run for the options alone follows it.
    windows.messageBox(0, text, "Marivelle", platform::MessageBoxIcon::Warning);
    return;
  }
  // Over the running water: the window shows first, whatever the store does, and the box
  // right after.
  unreadNotice_ = std::move(text);
  windows.setTimer(mainWindow, kStoreWatchTimer, 1);
}

void RippleApp::tellOptionsUnsaved(const std::vector<settings::StoreFailure>& failures) {
  // Standard error hears of everything not stored once, at the end (finishStoring).
  if (failures.empty() || runMode == frame::RunMode::Preview) return;
  const std::string_view meaning =
      runMode == frame::RunMode::Configure ? kUnsavedOptionsKept : kUnsavedOptionsMeaning;
  windows.messageBox(
      mainWindow, std::string(kUnsavedOptionsText) + failures.front().reason + std::string(meaning),
      "Marivelle", platform::MessageBoxIcon::Warning);
}

void RippleApp::finishStoring() {
  if (storingFinished_) return;
  storingFinished_ = true;
  const std::vector<settings::StoreFailure> left = optionStore_.finish();
  if (left.empty()) return;
  if (services.notices) {
    for (const std::string& line : unsavedLines(left))
      *services.notices << "marivelle: not saved: " << line << "\n";
    services.notices->flush();
  }
  // Run for its options alone, the program ends once its sheet has closed: what its OK could
  // not store is its result, and the box is the sheet's last word.
  if (runMode != frame::RunMode::Configure) return;
  storeExitCode_ = 1;
  const auto untold = std::find_if(left.begin(), left.end(), [](const auto& f) { return !f.told; });
  if (untold != left.end())
    windows.messageBox(
        0, std::string(kUnsavedOptionsText) + untold->reason + std::string(kUnsavedOptionsKept),
        "Marivelle", platform::MessageBoxIcon::Warning);
}

}  // namespace marivelle::app
