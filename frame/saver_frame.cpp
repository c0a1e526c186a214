#include "frame/saver_frame.h"

#include <cstdio>
#include <ostream>

#include "frame/accelerators.h"

namespace marivelle::frame {
namespace {

constexpr std::string_view kNoPasswordHere =
    "Marivelle keeps no password of its own. On this system the screen locker of your session "
    "owns the password: change it with your desktop's own settings.";

}  // namespace

SaverFrame::SaverFrame(PlatformServices& s) : services(s), windows(s.windows), frameClock(s.clock) {
  if (services.diagnostics)
    statistics_ = std::make_unique<FrameStatistics>(services.clock, *services.diagnostics);
}

SaverFrame::~SaverFrame() {
  // The window may outlive us in the windowing system for a moment; its procedure must not
  // reach a half-destroyed object.
  windowProcedureActive_ = false;
  if (mainWindow != 0) windows.destroyWindow(mainWindow);
  drawTargets = {};
  freeDeviceList();
}

void SaverFrame::setError(Status code) {
  errorMode = true;
  errorCode = code;
}

void SaverFrame::endBegins() {
  if (endBegun_) return;
  endBegun_ = true;
  if (services.endBegun) services.endBegun();
}

void SaverFrame::endProcess(int exitCode) {
  endBegins();
  endingProcess_ = true;
  windows.postQuitMessage(exitCode);
}

Status SaverFrame::Startup() {
  // The frame's thread would drop to the lowest normal priority here; on this system the
  // scheduler's default serves, and nothing depends on it.
  const CommandLine command =
      services.command ? *services.command : ParseCommandLine(services.commandLine);
  runMode = command.runMode;
  parentWindow = command.parentWindow;

  // One run at a time in window mode (desktop mode runs in it too); a second start brings
  // the first forward. The password's answer on this system changes nothing, so it may be
  // asked for beside a run.
  if (isWindowMode(runMode) && services.instanceMarker) {
    instanceMarker_ = services.instanceMarker(kInstanceEventName);
    if (!instanceMarker_) {
      tellAlreadyRunning();
      return gfx::kFail;
    }
  }
  // Before anything shows, in every mode.
  GiveBackEarlierRun();

  EnumerateMonitors();

  if (runMode == RunMode::Preview || isWindowMode(runMode)) {
    const Status hr = CreateSaverWindows();
    if (gfx::failed(hr)) setError(hr);
  }
  if (runMode == RunMode::Preview && mainWindow == 0) {
    // A preview without its window has nowhere to show anything, not even its error box,
    // and would never see the timer it waits for: running on would leave an invisible
    // process. The user hears why instead, and the process ends.
    tellNoPreviewWindow();
    exitCode_ = 1;
    return gfx::kFail;
  }
  if (runMode == RunMode::Preview) runPreviewPump();

  std::optional<std::vector<gfx::AdapterDescription>> described;
  if (services.adapters) described = services.adapters();
  if (!described) {
    setError(status(FrameError::NoDirect3D));
    return gfx::kOk;
  }
  direct3D = std::make_unique<gfx::Direct3D>(std::move(*described));

  const Status hr = BuildDeviceList();
  if (gfx::failed(hr)) {
    setError(hr);
    return gfx::kOk;
  }

  for (int a = 0; a < adapterCount; ++a) {
    if (adapters[a]->hasHalDevice || adapters[a]->hasSwDevice) {
      LoadSettings();
      return gfx::kOk;
    }
  }
  setError(status(FrameError::NoCompatibleDevice));
  return gfx::kOk;
}

void SaverFrame::tellNoPreviewWindow() const {
  if (services.notices == nullptr) return;
  if (parentWindow == 0) {
    *services.notices
        << "marivelle: no window to draw into: /p takes the id of one (decimal, or 0x and "
           "hexadecimal digits, as xwininfo prints it)\n";
  } else {
    std::string why = windows.childWindowRefusal(parentWindow);
    if (why.empty()) why = "it cannot take a window of this program";
    char id[24];
    std::snprintf(id, sizeof id, "0x%llx", static_cast<unsigned long long>(parentWindow));
    *services.notices << "marivelle: cannot draw into window " << id << ": " << why << "\n";
  }
  services.notices->flush();
}

void SaverFrame::tellAlreadyRunning() const {
  const bool asked =
      services.askFirstInstance != nullptr && services.askFirstInstance(kInstanceEventName);
  if (services.notices == nullptr) return;
  *services.notices << "marivelle: Marivelle is already running";
  if (!services.displayName.empty()) *services.notices << " on display " << services.displayName;
  *services.notices << (asked ? "; bringing it to the front\n"
                              : ", and it could not be asked to come to the front\n");
  services.notices->flush();
}

bool SaverFrame::whileAlone(const std::function<void()>& work) {
  std::unique_ptr<platform::InstanceMarker> forTheMoment;
  if (!instanceMarker_ && services.instanceMarker) {
    forTheMoment = services.instanceMarker(kInstanceEventName);
    if (!forTheMoment) return false;
  }
  work();
  return true;
}

void SaverFrame::runPreviewPump() {
  previewWaiting = true;
  windows.postMessage({mainWindow, platform::kWmUser, 0, 0});
  platform::Message message;
  while (previewWaiting) {
    if (!windows.getMessage(&message)) {
      // The quit was taken off the queue; the loop that follows must still see one.
      windows.postQuitMessage(0);
      break;
    }
    dispatch(message);
  }
}

void SaverFrame::dispatch(const platform::Message& message) {
  if (message.window == 0) {
    if (message.message == platform::kWmEndSession) {
      platform::Message forWindow = message;
      forWindow.window = mainWindow;
      HandleMessage(forWindow);
    }
    return;
  }
  windows.dispatchMessage(message);
}

int SaverFrame::Execute() {
  switch (runMode) {
    case RunMode::Configure:
      if (errorMode) {
        ShowErrorBox(errorCode);
      } else {
        ShowOptions();
      }
      break;
    case RunMode::Preview:
    case RunMode::Test: {
      const Status r = RunMessageLoop();
      if (gfx::failed(r)) ShowErrorBox(r);
      break;
    }
    case RunMode::ChangePassword:
      ChangeSaverPassword();
      break;
  }
  freeDeviceList();
  return 0;
}

void SaverFrame::freeDeviceList() {
  for (int a = 0; a < adapterCount; ++a) adapters[a].reset();
  adapterCount = 0;
  direct3D.reset();
}

Status SaverFrame::RunMessageLoop() {
  frameClock(ClockCommand::Start);

  // A run that was ended before it began (the session's end during a preview's start)
  // sets nothing up.
  if (!errorMode && !closedDown_) {
    const Status hr = PrepareScene();
    if (gfx::failed(hr)) {
      ShowErrorBox(hr);
      return hr;
    }
    if (!endingProcess_) SetUpDrawTargets();
  }
  // A failure found before the scene could show the window would otherwise leave the user
  // with nothing on the screen but a process to kill: the window shows the error box.
  if (errorMode && mainWindow != 0 && !windows.isWindowVisible(mainWindow))
    windows.showWindow(mainWindow, true);

  // A second start's request to come to the front ends the loop's sleep.
  const int frontRequests = instanceMarker_ ? instanceMarker_->frontRequestDescriptor() : -1;
  if (frontRequests >= 0) windows.wakeOnReadable(frontRequests);

  platform::Message message;
  if (!windows.peekMessage(&message, false)) message = {};
  while (message.message != platform::kWmQuit) {
    if (!windows.peekMessage(&message, true)) {
      message = {};
      if (instanceMarker_ && instanceMarker_->takeFrontRequest() && mainWindow != 0) {
        windows.postMessage({mainWindow, platform::kWmBringToFront, 0, 0});
        continue;
      }
      idleStep();
      continue;
    }
    if (message.message == platform::kWmQuit) break;
    if (mainWindow != 0 && message.window == mainWindow) {
      if (const std::optional<std::uint16_t> command = acceleratorCommand(message)) {
        windows.sendMessage(commandMessage(mainWindow, *command));
        continue;
      }
    }
    if (dialogMessageFilter && dialogMessageFilter(message)) continue;
    dispatch(message);
  }
  if (frontRequests >= 0) windows.stopWakingOn(frontRequests);
  return gfx::kOk;
}

void SaverFrame::idleStep() {
  const auto step = [this] {
    if (errorMode) {
      ErrorStep();
    } else {
      RenderStep();
    }
  };
  // A refresh asked for and no longer wanted is let go once it comes, so that it ends no
  // wait but the one it came in.
  const auto letRefreshGo = [this] {
    if (refreshAsked_ && windows.takeRefresh()) refreshAsked_ = false;
  };
  // Nothing a frame would change: the loop sleeps until a message comes.
  if (!errorMode && !framesWanted()) {
    letRefreshGo();
    waitBeforeCheck_ = false;
    pacer_.restart();
    windows.waitForWork(-1);
    return;
  }
  // Frames nobody can see: whether that is still so is asked after each wake-up (the
  // system tells of what may have changed it, and the messages it brought are handled
  // first), and now and then besides.
  if (!errorMode && sceneUnseen) {
    letRefreshGo();
    pacer_.restart();
    if (waitBeforeCheck_) {
      waitBeforeCheck_ = false;
      windows.waitForWork(kUnseenRecheckMilliseconds);
    } else {
      step();
      waitBeforeCheck_ = true;
    }
    return;
  }
  waitBeforeCheck_ = false;
  // A frame at each refresh of the display, as many as the rate allows.
  if (!refreshAsked_) {
    windows.requestRefresh(mainWindow);
    refreshAsked_ = true;
  }
  if (!windows.takeRefresh()) {
    windows.waitForWork(-1);
    if (!windows.takeRefresh()) return;
  }
  refreshAsked_ = false;
  if (!pacer_.refresh(frameClock(ClockCommand::AbsoluteTime))) return;
  step();
}

bool SaverFrame::ErrorText(Status code, char* buffer, std::size_t capacity) {
  return errorTextFor(code, buffer, capacity);
}

Status SaverFrame::ShowErrorBox(Status code) {
  char text[512];
  ErrorText(code, text, sizeof text);
  windows.messageBox(mainWindow, text, windowTitle, platform::MessageBoxIcon::Error);
  return code;
}

void SaverFrame::ChangeSaverPassword() {
  windows.messageBox(0, std::string(kNoPasswordHere), windowTitle,
                     platform::MessageBoxIcon::Information);
}

}  // namespace marivelle::frame
