#pragma once
// The application frame: a screen-saver style host that owns the process's start-up, the
// run mode, the saver window, the drawing layer's adapters and device list, the one draw
// target with its loss and reset, the message loop with its idle rendering step, and the
// error reporting. The application derives from it and fills in the scene through the
// virtual operations, which keep this slot order.
//
// Everything runs on the thread that calls Startup and Execute. Fields are public: the
// application and its window procedure read and set them as the frame does.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/command_line.h"
#include "frame/device_records.h"
#include "frame/draw_target.h"
#include "frame/frame_clock.h"
#include "frame/frame_error.h"
#include "frame/frame_pacer.h"
#include "frame/frame_presenter.h"
#include "frame/frame_statistics.h"
#include "frame/monitor_record.h"
#include "frame/platform_services.h"
#include "frame/run_mode.h"
#include "store/registry_key.h"

namespace marivelle::frame {

// The name a second start in window mode finds.
inline constexpr std::string_view kInstanceEventName =
    "njkrgfjgdjg5406kldfjgldjg9436503485065r6jydljg";
inline constexpr int kErrorTextCapacity = 400;
// A preview waits this long for its host window to settle before it starts drawing.
inline constexpr int kPreviewStartMilliseconds = 500;
inline constexpr std::uintptr_t kPreviewTimer = 1;
// While nothing of a moving scene can be seen, whether that is still so is asked at least
// this often, besides whenever the system says something that may have changed it.
inline constexpr int kUnseenRecheckMilliseconds = 2000;

class SaverFrame {
 public:
  explicit SaverFrame(PlatformServices& services);
  virtual ~SaverFrame();
  SaverFrame(const SaverFrame&) = delete;
  SaverFrame& operator=(const SaverFrame&) = delete;

  // --- virtual operations, in slot order ---
  // Negative only when another instance runs (which the notices hear of, naming the
  // display, and which is asked to come to the front; exitCode() is then 0), or when a
  // preview has no window to draw into (which it says on the notices; exitCode() is then 1).
  // Every other failure goes to errorMode.
  virtual Status Startup();
  // Always 0.
  virtual int Execute();
  virtual void ShowOptions() {}
  virtual Status LoadSettings() { return gfx::kOk; }
  // Makes good, before anything else of the start, what an earlier run of the program left
  // behind when it died. Called in every run mode, right after the single-instance check.
  virtual void GiveBackEarlierRun() {}
  virtual std::intptr_t HandleMessage(const platform::Message& message);
  virtual bool ErrorText(Status code, char* buffer, std::size_t capacity);
  virtual Status AcceptDevice(const gfx::DeviceCaps& /*caps*/, std::uint32_t /*behaviour*/,
                              gfx::Format /*backBufferFormat*/) {
    return gfx::kOk;
  }
  virtual Status PrepareScene() { return gfx::kOk; }
  virtual Status CreateDeviceResources() { return gfx::kOk; }
  virtual Status CreateVolatileResources() { return gfx::kOk; }
  virtual Status AdvanceFrame() { return gfx::kOk; }
  virtual Status DrawFrame() { return gfx::kOk; }
  virtual Status ReleaseVolatileResources() { return gfx::kOk; }
  virtual Status DestroyDeviceResources() { return gfx::kOk; }
  virtual Status ReleaseScene() { return gfx::kOk; }
  // How the scene reaches the screen: while it cannot be seen the frames hold still as if
  // paused and nothing is drawn or presented; otherwise each frame goes to its present().
  // The frame's own presents the draw targets' devices and is always seen.
  virtual FramePresenter& presenter() { return devicePresenter_; }
  // Whether a rendering step now would change anything on the screen: when none would (a
  // paused scene with nothing else moving), the loop sleeps until a message comes instead
  // of stepping at each refresh. The frame's own always steps.
  virtual bool framesWanted() { return true; }

  // --- start-up, loop and errors ---
  Status RunMessageLoop();
  Status ShowErrorBox(Status code);
  void ChangeSaverPassword();

  // --- monitors and the saver window ---
  void EnumerateMonitors();
  Status CreateSaverWindows();
  // The screens changed: the monitors are listed again and the window-mode popup covers
  // what they cover now. The device, asked for a reset by the system, follows its size.
  void FollowDisplayChange();
  // Each monitor's part of the back buffer (the saver window), in its pixels: the screens
  // the window covers, in the monitors' order, the primary first. A window inside another
  // program's is one screen of its own.
  std::vector<platform::Rect> monitorRectsInWindow() const;
  // The primary monitor's part of the back buffer, where window mode's controls go.
  platform::Rect primaryRectInWindow() const;
  // How the primary screen scales its user interface (1 inside another program's window,
  // whose own scale is not ours to know).
  double primaryScale() const;
  // The procedure of the saver window: every message goes to HandleMessage.
  std::intptr_t FrameWindowProc(const platform::Message& message);

  // --- the device list and the device choice ---
  Status BuildDeviceList();
  // Behaviour flags, or nothing when AcceptDevice refuses every combination.
  std::optional<std::uint32_t> ChooseBehaviour(const gfx::DeviceCaps& caps, gfx::Format format);
  int FindBestAdapter() const;
  Status CheckWindowedDevice(int adapter, WindowedDeviceChoice& choice);
  Status CreateWindowedDevice(DrawTarget& target);

  // --- draw targets, the rendering step, shutting down ---
  Status SetUpDrawTargets();
  void SelectDrawTarget(int index);
  Status RenderStep();
  void ErrorStep();
  void ReleaseDrawTargets();
  // On the saver window's destruction; runs once, however often it is asked.
  void CloseDown();
  // The application's request to end: CloseDown in window mode, nothing otherwise.
  void RequestExit();

  // Runs `work` while no other run of the program lives: with the single-instance marker
  // held, by this run or for the moment of the work. False, without running it, when another
  // run holds the marker.
  bool whileAlone(const std::function<void()>& work);

  // At most this many rendering steps a second, one per refresh of the display whatever
  // the number; 0: one per refresh.
  void setStepRateLimit(double stepsPerSecond) { pacer_.setRate(stepsPerSecond); }
  double stepRateLimit() const { return pacer_.rate(); }

  // --- per-screen settings, given the program's open key ---
  void LoadScreenSettings(store::RegistryKey& key);

  // Ends the run at once with `exitCode`, as a fatal condition of the scene set-up does:
  // nothing more is set up and the loop ends at its next message.
  void endProcess(int exitCode);
  bool closedDown() const { return closedDown_; }
  // What the process should end with: 0, or 1 when the run could not start at all.
  int exitCode() const { return exitCode_; }
  bool endingProcess() const { return endingProcess_; }

  // --- fields ---
  PlatformServices& services;
  platform::WindowSystem& windows;

  RunMode runMode = RunMode::Configure;
  platform::WindowHandle mainWindow = 0;
  platform::WindowHandle parentWindow = 0;
  bool previewWaiting = false;
  bool errorMode = false;
  Status errorCode = gfx::kOk;
  std::array<char, kErrorTextCapacity> errorText{};
  std::array<MonitorRecord, kMaxMonitors> monitors{};
  int monitorCount = 0;
  std::array<DrawTarget, kMaxDrawTargets> drawTargets{};
  int drawTargetCount = 0;
  std::array<std::unique_ptr<AdapterRecord>, kMaxAdapters> adapters{};
  int adapterCount = 0;
  std::unique_ptr<gfx::Direct3D> direct3D;
  gfx::Device* device = nullptr;  // the current draw target's, which owns it
  platform::Rect clientRect;
  // Where the saver window lies among the screens (their coordinates, the primary's corner
  // the origin): all of them for window mode's popup; a window inside another program's is
  // (0, 0) to its client size.
  platform::Rect windowArea;
  gfx::SurfaceDesc backBufferDesc;
  std::string windowTitle = "Screen Saver";
  bool multithreaded = true;
  std::string registryKey;
  float elapsedTime = 0;
  int screenWidth = 0;
  int screenHeight = 0;
  bool paused = false;
  // Nothing of the scene can be seen (the presenter's answer at the start of the step): the
  // frames hold still and the frame clock stands, as while paused.
  bool sceneUnseen = false;
  FrameClock frameClock;

 protected:
  // The frame clock runs only while the scene moves: not paused and seen. Called after
  // `paused` or `sceneUnseen` changed, with whether the scene moved before.
  void followPauseWithClock(bool wasMoving);
  // The modeless options sheet offers itself here for its keyboard handling: true when it
  // took the message.
  std::function<bool(const platform::Message&)> dialogMessageFilter;

 private:
  void setError(Status code);
  // The loop's turn with an empty queue: a step at the refresh the rate allows, a check of
  // an unseen scene, or a sleep until there is something to do.
  void idleStep();
  // Messages for no window (the session's end request) reach the window procedure too.
  void dispatch(const platform::Message& message);
  void runPreviewPump();
  // Says on the notices why the preview has no window.
  void tellNoPreviewWindow() const;
  // A second start: says so, naming the display, and asks the first run to come forward.
  void tellAlreadyRunning() const;
  // The end of the run has begun: the system is told once.
  void endBegins();
  void fetchBackBufferDesc();
  void paintErrorBoxes();
  // A rectangle of the system's screens with the primary's corner as the origin.
  platform::Rect fromScreens(const platform::Rect& rect) const;
  void freeDeviceList();

  DevicePresenter devicePresenter_;
  FramePacer pacer_;
  bool refreshAsked_ = false;
  bool waitBeforeCheck_ = false;
  // The primary screen's corner among the system's screens (left, top; right and bottom the
  // same), as the monitors were listed last.
  platform::Rect screensOrigin_;
  std::unique_ptr<platform::InstanceMarker> instanceMarker_;
  std::unique_ptr<FrameStatistics> statistics_;
  std::optional<std::uint32_t> lastErrorStep_;
  bool errorBoxPainted_ = false;
  bool closedDown_ = false;
  bool endBegun_ = false;
  bool endingProcess_ = false;
  int exitCode_ = 0;
  bool windowProcedureActive_ = true;
};

}  // namespace marivelle::frame
