#pragma once
// The program's application object: the water, the pictures and the options on top of the
// frame. It fills in the frame's scene operations: the one-time scene set-up, the device
// objects' life cycle (created with the device, released and made again at every reset),
// the frame itself, and the final clean-up. It is the one place that knows every
// subsystem, so the order of a frame's steps is written here. One exists per process.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/scene_presenter.h"
#include "desktop/desktop_takeover.h"
#include "frame/saver_frame.h"
#include "pictures/catalogue.h"
#include "pictures/folder_refresh.h"
#include "pictures/picture_cycle.h"
#include "settings/option_store.h"
#include "settings/settings.h"
#include "ui/button.h"
#include "ui/notice.h"
#include "ui/options_sheet.h"
#include "ui/texture_font.h"
#include "ui/widget_painter.h"
#include "water/water_engine.h"

namespace marivelle::app {

using frame::Status;

// On X a depth of 24 bits is stored in 32 bits a pixel: both are the color the water needs.
inline constexpr std::string_view kDepthCaption = "ERROR (must run in 24/32-bit color)";
inline constexpr std::string_view kDepthText =
    "Marivelle must run in 24/32-bit color depth!  Please set the X screen's color depth to 24 "
    "bits (DefaultDepth 24 in the \"Screen\" section of xorg.conf, or -depth 24 when the X server "
    "starts; Xvfb takes it as -screen 0 WIDTHxHEIGHTx24); This program will exit.";

inline constexpr std::string_view kDamagedStoreText =
    "Marivelle's saved options were damaged and could not be read, so it starts with its "
    "default options. The damaged file has been kept as ";
// Said with the store's own words for why (see store::storeProblemText) in between.
inline constexpr std::string_view kUnreadOptionsText =
    "Marivelle could not read its saved options: ";
inline constexpr std::string_view kUnreadOptionsMeaning =
    ". It runs with the default options this time, and the saved options will not be "
    "changed, except any you change yourself.";
inline constexpr std::string_view kUnsavedOptionsText = "Marivelle could not save the options: ";
// After the reason: over the running water, and where the program ran for its options alone.
inline constexpr std::string_view kUnsavedOptionsMeaning =
    ". The options you chose stay in force until Marivelle ends.";
inline constexpr std::string_view kUnsavedOptionsKept = ". The saved options are as they were.";
// While writes wait on a busy store, what they meet is looked at this often.
inline constexpr std::uintptr_t kStoreWatchTimer = 0x5354;
inline constexpr int kStoreWatchMilliseconds = 250;

// What the screen says when the Desktop Mode button cannot take the program there.
inline constexpr std::string_view kNoTrayNotice =
    "Desktop mode is left through the status-area icon, and no status-area host\n"
    "(a panel with a system tray, or trayer) is running: Marivelle stays in window mode.";
inline constexpr std::string_view kTrayGoneNotice =
    "The status-area host has gone, and desktop mode is left through its icon:\n"
    "Marivelle is back in window mode.";
inline constexpr std::string_view kNoOverlayNotice =
    "Desktop mode cannot be shown on this display: it needs an X session whose\n"
    "server shares memory with Marivelle (MIT-SHM). Marivelle stays in window mode.";

// What a caller other than the desktop entry (the headless renderer, tests) changes about a run.
struct RippleOptions {
  // The random source's seed instead of the tick count.
  std::optional<std::uint32_t> seed;
  // Every picture requested is loaded before the request returns, so frames depend only on
  // the inputs.
  bool waitForLoads = false;
  // Replaces the stored picture folder once the settings are loaded.
  std::optional<std::string> pictureFolder;
  // The display mode of this run (on: desktop mode) instead of the stored one, which stays
  // as it is unless the user switches modes during the run. Desktop mode asked for this
  // way that cannot be shown or left again starts in window mode, with the reason said.
  std::optional<bool> desktopMode;
  // Empty: the program's own decoding (app/picture_loading.h).
  pictures::PictureCycle::Loader loader;
  pictures::PictureCycle::BuiltIns builtIns;
  // The threads of the water's passes; 0: as many as suit the machine. The frames are the
  // same whatever the number.
  int waterThreads = 0;
  // How long the run waits on its option store at each step.
  settings::StoreTimings storeTimings;
  // A frame at every refresh of the display whatever "Frame Rate" says (the renderer's
  // display refreshes once a step of its own).
  bool everyRefresh = false;
};

// The timer that looks for the status-area host while desktop mode is in force, and how
// often it does: the window comes back well within two seconds of the host's going.
// The share of a frame's time the water's step is given at the frame rate in force.
inline constexpr double kStepShareOfFrame = 0.25;
inline constexpr std::uintptr_t kTrayWatchTimer = 2;
inline constexpr int kTrayWatchMilliseconds = 500;

class RippleApp : public frame::SaverFrame {
 public:
  explicit RippleApp(frame::PlatformServices& services, RippleOptions options = {});
  ~RippleApp() override;

  void ShowOptions() override;
  Status LoadSettings() override;
  void GiveBackEarlierRun() override;
  std::intptr_t HandleMessage(const platform::Message& message) override;
  Status PrepareScene() override;
  Status CreateDeviceResources() override;
  Status CreateVolatileResources() override;
  // kOk when the frame changed what is on the screen, kFalse when nothing did (paused or
  // unseen, with nothing moving), so that nothing needs drawing or presenting.
  Status AdvanceFrame() override;
  Status DrawFrame() override;
  Status ReleaseVolatileResources() override;
  Status DestroyDeviceResources() override;
  Status ReleaseScene() override;
  ScenePresenter& presenter() override { return presenter_; }
  // Whether the water moves, the buttons change, or something waits to be shown again (a
  // device to reset, an overlay to fill).
  bool framesWanted() override;

  float frameDelta() const { return frameDelta_; }
  // 1 when options the user confirmed with OK were not stored by the end of a run for the
  // options alone; else 0.
  int storeExitCode() const { return storeExitCode_; }

 private:
  bool displayIs32Bit() const;
  void updateCursor();
  // The three buttons, in the order they are offered messages and drawn.
  std::array<ui::Button*, 3> buttons() const {
    return {optionButton.get(), desktopModeButton.get(), exitButton.get()};
  }
  // Hands a mouse message to one button: non-zero when the button took it.
  std::int32_t offerMouseMessage(ui::Button& button, const platform::Message& message);
  void buttonClicked(ui::Button& button);
  // Whether the buttons still change on the screen without anything else happening: one
  // fading in or out, or counting down its time on show.
  bool buttonsMoving() const;
  // The status-area icon's menu at the pointer, its items as the state has them.
  void showTrayMenu();
  // The actions of the commands and the buttons.
  void openOptionsSheet();
  void closeOptionsSheet();
  bool optionsSheetOpen() const { return optionsSheet_.isOpen(); }
  // The options sheet on its first page: modeless, owned by the window, unless the program
  // runs for its options alone.
  void showOptionsSheet();
  // The options pages' procedures: what the pages do on their controls and on the settings
  // is theirs; what an OK sets going in the running program is here.
  void waterPageMessage(const platform::PageNotification& notification);
  void displayPageMessage(const platform::PageNotification& notification);
  // Puts back what an options sheet ending without OK had changed.
  void undoOptionEdits();
  // Stores the group as the options' store decides, and says what could not be stored.
  void storeOptions(settings::SettingsGroup group);
  // Says once, on the notices and (outside a preview) in a box, that the saved options
  // could not be read and are left alone.
  void tellOptionsUnread(const std::string& reason);
  // Says in a box over the sheet that options could not be stored.
  void tellOptionsUnsaved(const std::vector<settings::StoreFailure>& failures);
  // The writes left waiting get their last, bounded chance; what they could not store is
  // said. Once only.
  void finishStoring();
  void toggleDisplayMode();
  // The display group into the store, with the display mode the user last chose.
  settings::OptionStore::StoreResult storeDisplayGroup();
  // Whether desktop mode can be entered: shown on this display and left again through the
  // status-area icon. Says once on the notices why not, and every time on the screen.
  bool desktopModeReachable();
  // Shows `text` over the water above the buttons for a while (window mode only), from the
  // next frame on; what was shown before goes.
  void showNotice(std::string text);
  // The notice at the primary screen's corner, with the painter made, for the time left.
  void placeNotice(float seconds);
  // The window is back after being hidden: what the buttons knew of the pointer is stale.
  void forgetPointer();
  // Puts the display mode in force: the window for window mode; the overlay behind every
  // window, with the status-area icon, for desktop mode. Run under sceneLock.
  void switchDisplayMode();
  void tellBackgroundUnreadable();
  // Desktop mode is left through the status-area icon: while it is in force, the host of
  // that icon is looked for every kTrayWatchMilliseconds, and window mode comes back when it
  // is gone.
  void watchTrayHost(bool watching);
  void trayHostLooked();
  // The presenter's mode for the run mode and the display mode the settings hold.
  ScenePresenter::Mode displayMode() const;
  void pause(bool paused);
  // The frame rate in force: the option's, halved on the battery when it says so.
  double stepRate() const;
  // What the power supply now means for the run: the pause "On Battery" asks for, or its end.
  void followPowerStatus();
  bool onBattery() const;
  // Quits; `underSceneLock` as the Exit button does: with the shutdown's hold taken first.
  void quit(bool underSceneLock);
  std::shared_ptr<gfx::Device> currentDevice() const;
  // The three buttons at the primary screen's corner, at its scale, with the painter made.
  void placeButtons();
  // The monitors' parts of the pictures, for the pictures to be placed in each; none when
  // one screen is all of them.
  std::vector<pictures::PictureRect> pictureScreens() const;
  // The output image as a view of the back buffer, so the refraction writes the frame
  // where the window reads it; what it held before a reset is kept.
  void keepOutputImage();
  // One step of the water: propagation, smoothing and refraction into the output image.
  void advanceWater();
  // What this frame's refraction samples: the picture shown, the pair fading, or the mix
  // that stands for the pair once its fade is over (made once, when first needed).
  water::RefractionPictures picturesToRefract();
  // Sets quitting under the shutdown's hold of sceneLock, taking it unless it is held.
  void holdSceneForShutdown();
  // The picture folder in force is watched, and its changes join the cycle as it runs.
  void watchPictureFolder();
  pictures::FolderRefresh folderRefresh_;

  RippleOptions options_;
  // Before everything that may store options, and after them all at the end.
  settings::OptionStore optionStore_;
  bool storingFinished_ = false;
  int storeExitCode_ = 0;
  // The box that says the options could not be read, once the running window shows.
  std::string unreadNotice_;
  // The end of a run holds sceneLock from the moment quitting is set until ReleaseScene
  // gives it back, just before it waits for the loader (which needs the lock to finish): no
  // picture load begins in between, and the release of the pictures never waits for one.
  pictures::SceneHold shutdownHold_;
  bool settingsLoaded_ = false;
  // Something on the screen changed since the last frame: the water, or what reacts to
  // the pointer.
  bool sceneChanged_ = true;
  float frameDelta_ = 0;
  float lastTick_ = 0;
  // The next frame's button clock starts from it rather than from the frame before.
  bool buttonClockHeld_ = false;
  bool toldNoDesktopMode_ = false;
  // The display mode to store while this run's differs from it without the user having
  // switched (a mode named for the run, a desktop mode that gave way to window mode).
  std::optional<bool> storedDesktopMode_;
  bool toldNoOverlay_ = false;
  // The run is paused because it runs on the battery, not by the user.
  bool batteryPaused_ = false;
  bool watchingTrayHost_ = false;
  std::string noticeText_;
  // The notice asked for before there was a painter to draw it.
  bool noticePending_ = false;

 public:
  // Its desktopMode is the display mode chosen; the presenter's mode is the one in force.
  settings::Settings settings;
  pictures::PictureCatalogue catalogue;
  water::WaterEngine engine;
  std::unique_ptr<pictures::PictureCycle> pictureCycle;
  // The in-scene text and the three buttons of window mode (none without a rasteriser).
  std::unique_ptr<ui::TextureFont> font;
  std::unique_ptr<ui::WidgetPainter> painter;
  std::unique_ptr<ui::Button> optionButton, desktopModeButton, exitButton;
  // What the program says on the screen, above the buttons; none while it says nothing.
  std::unique_ptr<ui::Notice> notice;

 private:
  // The output image, the overlay and how each frame is shown; before the takeover, which
  // works on its overlay.
  ScenePresenter presenter_;

 public:
  // What desktop mode changes on the desktop (with the key colour in force for the run).
  desktop::DesktopTakeover desktopTakeover;

 private:
  // Last, so that a sheet still open at the end goes before the members it was opened with;
  // its pages then hear only of their own end.
  ui::OptionsSheet optionsSheet_{services.dialogs};
};

}  // namespace marivelle::app
