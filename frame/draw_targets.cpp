// The draw target's life, the rendering step and the error step, and the two ways the frame
// shuts down.

#include <algorithm>

#include "frame/saver_frame.h"

namespace marivelle::frame {
namespace {

constexpr float kErrorBoxWidth = 300;
constexpr float kErrorBoxHeight = 150;

platform::Rect boxRect(const ErrorBox& box) {
  const int left = static_cast<int>(box.x), top = static_cast<int>(box.y);
  return {left, top, left + static_cast<int>(box.width), top + static_cast<int>(box.height)};
}

}  // namespace

Status SaverFrame::SetUpDrawTargets() {
  clientRect = windows.clientRect(mainWindow);
  const int a = FindBestAdapter();
  if (a < 0) {
    setError(status(FrameError::CreateDeviceFailed));
  } else {
    adapters[a]->deviceWindow = mainWindow;
  }
  if (!errorMode) {
    if (drawTargetCount < kMaxDrawTargets) {
      DrawTarget& target = drawTargets[drawTargetCount++];
      target = {};
      target.adapterOrdinal = a;
      if (gfx::failed(CreateWindowedDevice(target))) {
        target = {};
        --drawTargetCount;
        setError(status(runMode == RunMode::Preview ? FrameError::NoPreview
                                                    : FrameError::CreateDeviceFailed));
      }
    }
  }
  if (!errorMode) {
    for (int i = 0; i < drawTargetCount; ++i) {
      SelectDrawTarget(i);
      if (gfx::failed(CreateDeviceResources())) {
        setError(status(FrameError::DeviceResourcesFailed));
        continue;
      }
      drawTargets[i].resourcesCreated = true;
      if (gfx::failed(CreateVolatileResources())) {
        setError(status(FrameError::DeviceResourcesFailed));
        continue;
      }
      drawTargets[i].volatileCreated = true;
    }
  }
  return gfx::kOk;
}

void SaverFrame::fetchBackBufferDesc() {
  if (device == nullptr) return;
  std::shared_ptr<gfx::Surface> back;
  // The reference is dropped at once: a device with its back buffer held cannot be reset.
  if (gfx::succeeded(device->getBackBuffer(0, &back)) && back) backBufferDesc = back->getDesc();
}

void SaverFrame::SelectDrawTarget(int index) {
  device = drawTargets[index].device.get();
  fetchBackBufferDesc();
}

void SaverFrame::followPauseWithClock(bool wasMoving) {
  const bool moving = !paused && !sceneUnseen;
  if (moving != wasMoving) frameClock(moving ? ClockCommand::Start : ClockCommand::Stop);
}

Status SaverFrame::RenderStep() {
  FramePresenter& shown = presenter();
  // Frames nobody can see are neither computed nor drawn; the water goes on from where it
  // stood once something of it shows again.
  const bool unseen = !shown.sceneSeen();
  if (unseen != sceneUnseen) {
    const bool wasMoving = !paused && !sceneUnseen;
    sceneUnseen = unseen;
    followPauseWithClock(wasMoving);
  }
  elapsedTime = static_cast<float>(frameClock(ClockCommand::ElapsedTime));

  const double start = statistics_ ? statistics_->cpuNow() : 0;
  const Status advanced = AdvanceFrame();
  const double after = statistics_ ? statistics_->cpuNow() : 0;
  const auto record = [&](bool drew, double drawn, double presented) {
    if (statistics_) statistics_->addStep(drew, start, after, drawn, presented);
  };

  if (sceneUnseen) {
    record(false, after, after);
    return gfx::kOk;
  }
  // The draw targets follow their windows also where the presenter shows the scene through a
  // surface of its own (desktop mode's overlay, shown from the output image): a hidden
  // window's device is reset to the screens' new size as a shown one's is, so the output
  // image, the water and the pictures take it, but nothing is drawn into it.
  const bool drawsIntoTargets = shown.drawsIntoTargets();
  bool drew = false, resetAny = false;
  for (int i = 0; i < drawTargetCount; ++i) {
    SelectDrawTarget(i);
    bool reset = false;
    if (device != nullptr) {
      const Status level = device->testCooperativeLevel();
      if (level == gfx::kDeviceLost) {
        if (!drawsIntoTargets) continue;
        record(false, after, after);
        return gfx::kOk;
      }
      if (level == gfx::kDeviceNotReset) {
        DrawTarget& target = drawTargets[i];
        if (direct3D && target.adapterOrdinal >= 0 && target.adapterOrdinal < adapterCount)
          direct3D->getAdapterDisplayMode(target.adapterOrdinal,
                                          &adapters[target.adapterOrdinal]->desktopMode);
        if (target.volatileCreated) {
          ReleaseVolatileResources();
          target.volatileCreated = false;
        }
        reset = resetAny = true;
        if (gfx::failed(device->reset(target.presentParams))) {
          errorMode = true;
        } else {
          // The reset may have given the back buffer another size; what the application
          // builds now must follow the new one.
          fetchBackBufferDesc();
          if (gfx::failed(CreateVolatileResources())) {
            errorMode = true;
          } else {
            target.volatileCreated = true;
          }
        }
      }
    }
    // A frame that changed nothing on the screen is neither drawn nor presented; a reset
    // (whose new back buffer holds nothing yet) always is.
    if (!drawsIntoTargets || (advanced == gfx::kFalse && !reset)) continue;
    DrawFrame();
    drew = true;
  }
  if (!drawsIntoTargets) {
    // Shown here, where the targets' devices would present: a frame the presenter showed
    // counts as one drawn.
    const bool presented = shown.present({nullptr, advanced == gfx::kOk || resetAny});
    record(presented, after, statistics_ ? statistics_->cpuNow() : 0);
    return gfx::kOk;
  }
  const double drawn = statistics_ ? statistics_->cpuNow() : 0;
  if (!drew) {
    record(false, drawn, drawn);
    return gfx::kOk;
  }
  for (int i = 0; i < drawTargetCount; ++i) {
    SelectDrawTarget(i);
    if (device != nullptr) shown.present({device});
  }
  record(true, drawn, statistics_ ? statistics_->cpuNow() : 0);
  return gfx::kOk;
}

void SaverFrame::ErrorStep() {
  if (drawTargetCount > 0) ReleaseDrawTargets();
  errorBoxPainted_ = false;

  const std::uint32_t now = services.clock.milliseconds();
  if (!lastErrorStep_) lastErrorStep_ = now;
  const float dt = static_cast<float>(now - *lastErrorStep_) * 0.001f;
  lastErrorStep_ = now;

  if (errorText[0] == '\0') ErrorText(errorCode, errorText.data(), errorText.size());

  const platform::Rect& area = clientRect;
  for (int m = 0; m < std::max(monitorCount, 1); ++m) {
    MonitorRecord& monitor = monitors[m];
    if (monitor.window == 0) continue;
    ErrorBox& box = monitor.errorBox;
    if (box.width == 0) {
      if (runMode == RunMode::Preview) {
        box = {0, 0, static_cast<float>(area.width()), static_cast<float>(area.height()), 0, 0};
        windows.invalidateRect(monitor.window, nullptr);
        windows.updateWindow(monitor.window);
      } else {
        box.width = kErrorBoxWidth;
        box.height = kErrorBoxHeight;
        box.x = static_cast<float>(area.left + area.right - kErrorBoxWidth) * 0.5f;
        box.y = static_cast<float>(area.top + area.bottom - kErrorBoxHeight) * 0.5f;
        box.speedX = 0.1f * static_cast<float>(area.width());
        box.speedY = 0.05f * static_cast<float>(area.height());
      }
    } else if (runMode != RunMode::Preview) {
      const platform::Rect before = boxRect(box);
      if ((box.speedX > 0 &&
           box.x + box.width + box.speedX * dt > static_cast<float>(area.right)) ||
          (box.speedX < 0 && box.x + box.speedX * dt < static_cast<float>(area.left)))
        box.speedX = -box.speedX;
      if ((box.speedY > 0 &&
           box.y + box.height + box.speedY * dt > static_cast<float>(area.bottom)) ||
          (box.speedY < 0 && box.y + box.speedY * dt < static_cast<float>(area.top)))
        box.speedY = -box.speedY;
      box.x += box.speedX * dt;
      box.y += box.speedY * dt;
      const platform::Rect after = boxRect(box);
      if (before.left != after.left || before.top != after.top) {
        windows.invalidateRect(monitor.window, &before);
        windows.invalidateRect(monitor.window, &after);
        windows.updateWindow(monitor.window);
      }
    }
  }
  // A box that moved was painted by the update already.
  if (!errorBoxPainted_) paintErrorBoxes();
}

void SaverFrame::paintErrorBoxes() {
  // Nothing else draws the box when there is no device: it is painted where it now is, at
  // every error step and whenever the window asks to be painted.
  for (int m = 0; m < std::max(monitorCount, 1); ++m) {
    const MonitorRecord& monitor = monitors[m];
    if (monitor.window == 0 || monitor.errorBox.width == 0) continue;
    windows.paintErrorBox(monitor.window, boxRect(monitor.errorBox), errorText.data());
    errorBoxPainted_ = true;
  }
}

void SaverFrame::ReleaseDrawTargets() {
  for (int i = 0; i < drawTargetCount; ++i) {
    SelectDrawTarget(i);
    DrawTarget& target = drawTargets[i];
    if (target.volatileCreated) {
      ReleaseVolatileResources();
      target.volatileCreated = false;
    }
    if (target.resourcesCreated) {
      DestroyDeviceResources();
      target.resourcesCreated = false;
    }
    target.device.reset();
    device = nullptr;
  }
  drawTargetCount = 0;
  direct3D.reset();
}

void SaverFrame::CloseDown() {
  // The window's destruction, the Exit command and the session's end may all arrive before
  // the quit message ends the loop; the scene is released once.
  if (closedDown_) return;
  closedDown_ = true;
  endBegins();
  ReleaseDrawTargets();
  ReleaseScene();
  windows.postQuitMessage(0);
}

void SaverFrame::RequestExit() {
  if (isWindowMode(runMode)) CloseDown();
}

}  // namespace marivelle::frame
