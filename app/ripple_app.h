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

#include "desktop/desktop_takeover.h"
#include "desktop/overlay_presenter.h"
#include "frame/saver_frame.h"
#include "pictures/catalogue.h"
#include "pictures/folder_refresh.h"
#include "pictures/picture_cycle.h"
#include "settings/settings.h"
#include "ui/button.h"
#include "ui/options_sheet.h"
#include "ui/texture_font.h"
#include "ui/widget_painter.h"
#include "water/water_engine.h"

namespace marivelle::app {

using frame::Status;

inline constexpr std::string_view kDepthCaption = "ERROR (must run in 32-bit color)";
inline constexpr std::string_view kDepthText =
    "Marivelle must run in 32-bits color depth!  Please change your Color Depth to 32 bits (from "
    "Display Settings under the Control Panel); This program will exit.";

inline constexpr std::string_view kDamagedStoreText =
    "Marivelle's saved options were damaged and could not be read, so it starts with its "
    "default options. The damaged file has been kept as ";

// What a caller other than the desktop entry (the headless renderer, tests) changes about a run.
struct RippleOptions {
  // The random source's seed instead of the tick count.
  std::optional<std::uint32_t> seed;
  // Every picture requested is loaded before the request returns, so frames depend only on
  // the inputs.
  bool waitForLoads = false;
  // Replaces the stored picture folder once the settings are loaded.
  std::optional<std::string> pictureFolder;
  // Replaces the stored display mode (on: desktop mode) once the settings are loaded.
  std::optional<bool> desktopMode;
  // Empty: the program's own decoding (app/picture_loading.h).
  pictures::PictureCycle::Loader loader;
  pictures::PictureCycle::BuiltIns builtIns;
  // The threads of the water's passes; 0: as many as suit the machine. The frames are the
  // same whatever the number.
  int waterThreads = 0;
};

class RippleApp : public frame::SaverFrame {
 public:
  explicit RippleApp(frame::PlatformServices& services, RippleOptions options = {});
  ~RippleApp() override;

  void ShowOptions() override;
  Status LoadSettings() override;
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
  bool SceneSeen() override;

  float frameDelta() const { return frameDelta_; }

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
  void showOptionsSheet(bool modeless);
  // The options pages' procedures: what the pages do on their controls and on the settings
  // is theirs; what an OK sets going in the running program is here.
  void waterPageMessage(const platform::PageNotification& notification);
  void displayPageMessage(const platform::PageNotification& notification);
  void toggleDisplayMode();
  // Whether desktop mode can be entered: shown on this display and left again through the
  // status-area icon. Says once why not.
  bool desktopModeReachable();
  // Puts the display mode in force: the window for window mode; the overlay behind every
  // window, with the status-area icon, for desktop mode. Run under sceneLock.
  void switchDisplayMode();
  // The desktop presentation of this frame: the overlay filled when the water moved, or
  // once after a switch into desktop mode or a lost surface. True when it was filled.
  bool presentOnDesktop(bool waterMoved);
  void pause(bool paused);
  // Quits; `underSceneLock` as the Exit button does, the hold counted with the shutdown's
  // own so that every hold is given back before the loader is waited for.
  void quit(bool underSceneLock);
  std::shared_ptr<gfx::Device> currentDevice() const;
  // The output image as a view of the back buffer, so the refraction writes the frame
  // where the window reads it; what it held before a reset is kept.
  void keepOutputImage();
  // One step of the water: propagation, smoothing and refraction into the output image.
  void advanceWater();
  // What this frame's refraction samples: the picture shown, the pair fading, or the mix
  // that stands for the pair once its fade is over (made once, when first needed).
  water::RefractionPictures picturesToRefract();
  // Gives back every hold of sceneLock this thread took for the shutdown; a wait for the
  // loader may follow only then, since a loader needs the lock to finish.
  void releaseSceneHolds();
  // The picture folder in force is watched, and its changes join the cycle as it runs.
  void watchPictureFolder();
  pictures::FolderRefresh folderRefresh_;

  RippleOptions options_;
  int sceneHolds_ = 0;
  bool settingsLoaded_ = false;
  // Something on the screen changed since the last frame: the water, or what reacts to
  // the pointer.
  bool sceneChanged_ = true;
  float frameDelta_ = 0;
  float lastTick_ = 0;
  bool toldNoDesktopMode_ = false;
  bool toldNoOverlay_ = false;

 public:
  settings::Settings settings;  // its desktopMode is the frame's renderSuspended
  pictures::PictureCatalogue catalogue;
  water::WaterEngine engine;
  std::unique_ptr<pictures::PictureCycle> pictureCycle;
  // The image the refraction writes and both display modes show.
  std::shared_ptr<gfx::Surface> outputImage;
  // The in-scene text and the three buttons of window mode (none without a rasteriser).
  std::unique_ptr<ui::TextureFont> font;
  std::unique_ptr<ui::WidgetPainter> painter;
  std::unique_ptr<ui::Button> optionButton, desktopModeButton, exitButton;
  // Desktop mode: the overlay, and what the program changes on the desktop (with the key
  // colour in force for the run).
  desktop::OverlayPresenter overlay;
  desktop::DesktopTakeover desktopTakeover;

 private:
  // Last, so that a sheet still open at the end goes before the members it was opened with;
  // its pages then hear only of their own end.
  ui::OptionsSheet optionsSheet_{services.dialogs};
};

}  // namespace marivelle::app
