#include "app/ripple_app.h"

#include "app/picture_loading.h"
#include "settings/settings_store.h"
#include "water/rain.h"
#include "water/wave_sources.h"

namespace marivelle::app {
namespace {

RippleApp* theApp = nullptr;

}  // namespace

RippleApp* currentApp() {
  return theApp;
}

RippleApp::RippleApp(frame::PlatformServices& services, RippleOptions options)
    : SaverFrame(services), options_(std::move(options)) {
  shareRenderSuspended(&settings.desktopMode);
  pictures::PictureCycle::Loader loader =
      options_.loader ? options_.loader : programPictureLoader();
  pictures::PictureCycle::BuiltIns builtIns =
      options_.builtIns ? options_.builtIns : programBuiltInPictures();
  pictureCycle = std::make_unique<pictures::PictureCycle>(settings, catalogue, locks, driver,
                                                          std::move(loader), std::move(builtIns));
  pictureCycle->setWaitForLoads(options_.waitForLoads);
  // The font (face "Arial", size 8) is made here once the in-scene text exists.
  useDepthBuffer = true;
  registryKey = std::string(settings::kRegistryKeyPath);
  theApp = this;
}

RippleApp::~RippleApp() {
  releaseSceneHolds();
  // A picture load that is still running ends before the pictures and the driver go.
  pictureCycle.reset();
  driver.stopWorkerPool();
  if (theApp == this) theApp = nullptr;
}

void RippleApp::ShowOptions() {
  // The options sheet opens here once it exists; until then Configure mode has nothing to show.
}

Status RippleApp::LoadSettings() {
  const platform::RegStatus result =
      settings::LoadSettings(settings, services.registry, registryKey,
                             [this](platform::RegistryKey& key) { LoadScreenSettings(key); });
  if (options_.pictureFolder) settings.setFolder(*options_.pictureFolder);
  settingsLoaded_ = true;
  return result == platform::kRegOk ? gfx::kOk : gfx::kFail;
}

std::intptr_t RippleApp::HandleMessage(const platform::Message& message) {
  // The session's end (a signal, a log-out) must always give the desktop back, whatever the mode.
  if (message.message == platform::kWmEndSession) {
    CloseDown();
    return 0;
  }
  if (runMode == frame::RunMode::Preview) return SaverFrame::HandleMessage(message);

  // The three in-scene buttons take their mouse messages here once they exist.

  if (message.message == platform::kWmCommand) {
    switch (static_cast<std::uint16_t>(message.wParam & 0xFFFF)) {
      case platform::kCommandExit:
        // With the options sheet open, Esc will close the sheet instead.
        RequestExit();
        break;
      case platform::kCommandOptions:
        // F1 opens the options sheet once it exists.
        break;
      default:
        break;
    }
  }
  return SaverFrame::HandleMessage(message);
}

bool RippleApp::displayIs32Bit() const {
  for (const platform::DisplayDevice& d : windows.displayDevices())
    if (d.primary && d.attachedToDesktop) return d.bitsPerPixel == 32;
  return true;  // settings that cannot be read do not stop the program
}

Status RippleApp::PrepareScene() {
  // Taking over the desktop: the key colour is copied in every mode, so an edited colour
  // takes effect at the next start. The overlay and the desktop background join here with
  // desktop mode.
  keyColour = {settings.overlayRed, settings.overlayGreen, settings.overlayBlue};

  // Entering the initial mode.
  if (!displayIs32Bit()) {
    windows.messageBox(0, std::string(kDepthText), std::string(kDepthCaption),
                       platform::MessageBoxIcon::Warning);
    endProcess(0);
    return gfx::kOk;
  }
  // Desktop mode will hide the window outside Preview and add the tray icon; until it exists
  // the window is shown in both display modes.
  windows.showWindow(mainWindow, true);

  pictures::buildCatalogue(catalogue, settings.folder());
  driver.random().seed(options_.seed.value_or(services.clock.tickCount()));
  driver.setWaveSources(
      water::createWaveSources(static_cast<unsigned>(settings.waveNumber), driver.random()));
  return gfx::kOk;
}

Status RippleApp::CreateDeviceResources() {
  // The font's device objects are made here once the in-scene text exists.
  driver.computeBands(backBufferDesc.width, backBufferDesc.height);
  return gfx::kOk;
}

Status RippleApp::CreateVolatileResources() {
  // The font's device objects are restored, the widget painter replaced and the three
  // buttons made here once the in-scene widgets exist.
  pictureCycle->resetCountdown();
  driver.rainCountdown() = water::rainPeriod(settings.rainDensity);
  if (water::WaveSourceGroup* sources = driver.waveSources())
    sources->setEffectPeriod(static_cast<float>(settings.effectChangeInterval));
  // Desktop mode's staging surface is made here once the overlay exists.

  // A reset may have given the back buffer another size; an output image of the old size
  // would never match the new pictures, and the water would stay undrawn.
  if (const auto& out = driver.outputImage()) {
    const gfx::SurfaceDesc d = out->getDesc();
    if (d.width != backBufferDesc.width || d.height != backBufferDesc.height ||
        d.format != backBufferDesc.format)
      driver.releaseOutputImage();
  }
  if (device != nullptr && !pictureCycle->loadFirstPictures(*device, backBufferDesc)) {
    pictureCycle->loadBuiltInPictures(*device, backBufferDesc);
    catalogue.usingBuiltIns = true;
  }
  driver.startWorkers(settings);
  if (water::WaveSourceGroup* sources = driver.waveSources()) {
    sources->setSpeed(4);
    sources->setRadius(1.5f * static_cast<float>(driver.heightField().width() / 2));
  }
  return gfx::kOk;
}

water::FrameContext RippleApp::frameContext() const {
  return {settings, paused, elapsedTime, runMode == frame::RunMode::Preview, device};
}

Status RippleApp::AdvanceFrame() {
  return driver.AdvanceFrame(frameContext());
}

Status RippleApp::DrawFrame() {
  return driver.DrawFrame(frameContext());
}

Status RippleApp::ReleaseVolatileResources() {
  // The font's device objects are invalidated and the staging surface released here once
  // they exist.
  pictureCycle->releasePictures();
  return gfx::kOk;
}

Status RippleApp::DestroyDeviceResources() {
  // Kept until ReleaseScene: no picture load may begin between here and the end.
  locks.sceneLock.lock();
  ++sceneHolds_;
  pictureCycle->setQuitting();
  // The font's device objects and desktop mode's surfaces are released here once they exist.
  driver.releaseOutputImage();
  return gfx::kOk;
}

Status RippleApp::ReleaseScene() {
  // A start that failed before the settings were read holds only the defaults; storing
  // them would overwrite the user's folder, display mode and colour.
  if (settingsLoaded_) settings::storeDisplaySettings(settings, services.registry, registryKey);
  driver.setWaveSources(nullptr);
  // The buttons, the widget painter and the font are destroyed here once they exist.

  // Giving the desktop back: the tray icon and the desktop background join here with
  // desktop mode.
  catalogue.pictureList.clear();

  // A run that failed before it had a device never went through DestroyDeviceResources.
  if (!pictureCycle->quitting()) {
    std::lock_guard scene(locks.sceneLock);
    pictureCycle->setQuitting();
  }
  pictureCycle->releasePictures();
  releaseSceneHolds();
  pictureCycle->waitForLoader();
  driver.stopWorkerPool();
  return gfx::kOk;
}

void RippleApp::releaseSceneHolds() {
  for (; sceneHolds_ > 0; --sceneHolds_) locks.sceneLock.unlock();
}

float RippleApp::Hooks::millisecondClock() {
  return static_cast<float>(app_.services.clock.milliseconds());
}

void RippleApp::Hooks::showArrowCursor() {
  app_.windows.setCursor(platform::CursorShape::Arrow);
}

void RippleApp::Hooks::hideCursor() {
  app_.windows.setCursor(platform::CursorShape::Hidden);
}

void RippleApp::Hooks::updatePictureChange(float elapsedSeconds) {
  app_.pictureCycle->updatePictureChange(elapsedSeconds);
}

}  // namespace marivelle::app
