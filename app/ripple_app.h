#pragma once
// The program's application object: the water, the pictures and the options on top of the
// frame. It fills in the frame's scene operations: the one-time scene set-up, the device
// objects' life cycle (created with the device, released and made again at every reset),
// the frame itself, and the final clean-up. One exists per process.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frame/saver_frame.h"
#include "pictures/catalogue.h"
#include "pictures/picture_cycle.h"
#include "settings/settings.h"
#include "water/frame_driver.h"
#include "water/scene_locks.h"

namespace marivelle::app {

using frame::Status;

inline constexpr std::string_view kDepthCaption = "ERROR (must run in 32-bit color)";
inline constexpr std::string_view kDepthText =
    "Marivelle must run in 32-bits color depth!  Please change your Color Depth to 32 bits (from "
    "Display Settings under the Control Panel); This program will exit.";

// What a caller other than the desktop entry (the headless renderer, tests) changes about a run.
struct RippleOptions {
  // The random source's seed instead of the tick count.
  std::optional<std::uint32_t> seed;
  // Every picture requested is loaded before the request returns, so frames depend only on
  // the inputs.
  bool waitForLoads = false;
  // Replaces the stored picture folder once the settings are loaded.
  std::optional<std::string> pictureFolder;
  // Empty: the program's own decoding (app/picture_loading.h).
  pictures::PictureCycle::Loader loader;
  pictures::PictureCycle::BuiltIns builtIns;
};

struct KeyColour {
  std::uint8_t red = 1, green = 1, blue = 1;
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
  Status AdvanceFrame() override;
  Status DrawFrame() override;
  Status ReleaseVolatileResources() override;
  Status DestroyDeviceResources() override;
  Status ReleaseScene() override;

 private:
  // What the frame driver asks of the rest of the program each frame.
  class Hooks : public water::FrameHooks {
   public:
    explicit Hooks(RippleApp& app) : app_(app) {}
    float millisecondClock() override;
    void showArrowCursor() override;
    void hideCursor() override;
    void updatePictureChange(float elapsedSeconds) override;

   private:
    RippleApp& app_;
  };

  water::FrameContext frameContext() const;
  bool displayIs32Bit() const;
  // Gives back every hold of sceneLock this thread took for the shutdown; a wait for the
  // loader may follow only then, since a loader needs the lock to finish.
  void releaseSceneHolds();

  RippleOptions options_;
  Hooks hooks_{*this};
  int sceneHolds_ = 0;
  bool settingsLoaded_ = false;

 public:
  settings::Settings settings;  // its desktopMode is the frame's renderSuspended
  KeyColour keyColour;
  water::SceneLocks locks;
  pictures::PictureCatalogue catalogue;
  water::FrameDriver driver{hooks_};
  std::unique_ptr<pictures::PictureCycle> pictureCycle;
};

// The process's application while one exists; null otherwise.
RippleApp* currentApp();

}  // namespace marivelle::app
