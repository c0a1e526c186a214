#include "app/ripple_app.h"

#include <cmath>
#include <ostream>
#include <utility>

#include "app/picture_loading.h"
#include "kernels/simd_path.h"
#include "pictures/picture_folder_check.h"
#include "settings/settings_store.h"
#include "water/rain.h"
#include "water/wave_sources.h"

namespace marivelle::app {
namespace {

water::RefractionPictures picturesOf(const pictures::PictureImage& from,
                                     const pictures::PictureImage* to,
                                     water::RefractionPictures::Variant variant, std::uint8_t level,
                                     std::uint64_t serial) {
  water::RefractionPictures p{variant,    from.pixels.data(), to ? to->pixels.data() : nullptr,
                              from.width, from.height,        from.pitch,
                              level};
  p.serial = serial;
  return p;
}

}  // namespace

RippleApp::RippleApp(frame::PlatformServices& services, RippleOptions options)
    : SaverFrame(services),
      options_(std::move(options)),
      optionStore_(services.registry, std::string(settings::kRegistryKeyPath),
                   options_.storeTimings),
      engine(options_.waterThreads > 0 ? options_.waterThreads
                                       : water::WorkerPool::defaultThreadCount()),
      presenter_(services.windows, services.overlay),
      desktopTakeover({services.windows, services.registry, services.shell, services.desktop,
                       services.diagnostics},
                      presenter_.overlay) {
  pictures::PictureCycle::Loader loader =
      options_.loader ? options_.loader : programPictureLoader(services.diagnostics, services.notices);
  pictures::PictureCycle::BuiltIns builtIns =
      options_.builtIns ? options_.builtIns : programBuiltInPictures();
  pictureCycle = std::make_unique<pictures::PictureCycle>(settings, catalogue, std::move(loader),
                                                          std::move(builtIns));
  pictureCycle->setWaitForLoads(options_.waitForLoads);
  if (services.fonts) font = std::make_unique<ui::TextureFont>("Arial", 8, 0, *services.fonts);
  registryKey = std::string(settings::kRegistryKeyPath);
  if (services.diagnostics) {
    const kernels::SimdPath path = kernels::activeSimdPath();
    *services.diagnostics << "marivelle: water kernels use " << kernels::simdPathName(path)
                          << (kernels::simdRequestIgnored() ? " (MARIVELLE_SIMD ignored: not a path this processor runs)" : "")
                          << ", " << engine.pool().threads() << " threads\n"
                          << std::flush;
  }
}

RippleApp::~RippleApp() {
  finishStoring();
  shutdownHold_.giveBack();
  // A picture load that is still running ends before the pictures go.
  pictureCycle.reset();
  engine.stopWorkers();
}

Status RippleApp::LoadSettings() {
  // Read on the store's own thread, for a bounded time: a store that cannot be read leaves
  // every default in force, and nothing the user did not change is written back.
  const settings::OptionStore::ReadResult read =
      optionStore_.read(settings, [this](store::RegistryKey& key) { LoadScreenSettings(key); });
  if (options_.pictureFolder) settings.setFolder(*options_.pictureFolder);
  // What the user changes is measured from the options as they would be stored: a display
  // mode named for the run is none of the user's changes.
  optionStore_.startFrom(settings);
  if (options_.desktopMode && *options_.desktopMode != settings.desktopMode) {
    storedDesktopMode_ = settings.desktopMode;
    settings.desktopMode = *options_.desktopMode;
  }
  settingsLoaded_ = true;
  if (!read.read) tellOptionsUnread(read.reason);
  // A store found damaged has been set aside for a fresh one (and said so on standard
  // error): the user of a window hears of it once, where the options went, before the
  // program starts with its defaults. A preview, inside another program, says nothing.
  for (const platform::RegistryNotice& notice : read.notices) {
    if (notice.kind != platform::RegistryNotice::Kind::DamagedFileKept || runMode == frame::RunMode::Preview)
      continue;
    windows.messageBox(0, std::string(kDamagedStoreText) + notice.keptAs, "Marivelle",
                       platform::MessageBoxIcon::Warning);
  }
  return read.read ? gfx::kOk : gfx::kFail;
}

void RippleApp::GiveBackEarlierRun() {
  // A record is a dead run's only while no other run lives: a run in desktop mode keeps its
  // own until it gives the desktop back.
  if (!desktopTakeover.earlierRunLeftDesktop()) return;
  whileAlone([this] { desktopTakeover.giveBackEarlierRun(); });
}

std::intptr_t RippleApp::HandleMessage(const platform::Message& message) {
  // The session's end (a signal, a log-out) must always give the desktop back, whatever the mode.
  if (message.message == platform::kWmEndSession) {
    CloseDown();
    return 0;
  }
  if (message.message == platform::kWmTimer && message.wParam == kStoreWatchTimer) {
    if (!unreadNotice_.empty())
      windows.messageBox(mainWindow, std::exchange(unreadNotice_, {}), "Marivelle",
                         platform::MessageBoxIcon::Warning);
    tellOptionsUnsaved(optionStore_.takeFailures());
    if (storingFinished_ || !optionStore_.writing()) {
      windows.killTimer(message.window, kStoreWatchTimer);
    } else {
      windows.setTimer(message.window, kStoreWatchTimer, kStoreWatchMilliseconds);
    }
    return 0;
  }
  if (message.message == platform::kWmPowerBroadcast &&
      message.wParam == platform::kPbtApmPowerStatusChange) {
    followPowerStatus();
    return 0;
  }
  if (runMode == frame::RunMode::Preview) return SaverFrame::HandleMessage(message);

  // What the buttons show follows the pointer, also while paused.
  const bool mouse = message.message == platform::kWmMouseMove || message.message == platform::kWmLButtonDown ||
                     message.message == platform::kWmLButtonUp;
  if (mouse) sceneChanged_ = true;
  for (ui::Button* button : buttons()) {
    if (button == nullptr) continue;
    if (const std::int32_t taken = offerMouseMessage(*button, message)) {
      if (button->pollClick(0)) buttonClicked(*button);
      return taken;
    }
  }

  if (message.message == platform::kWmCommand) {
    switch (static_cast<std::uint16_t>(message.wParam & 0xFFFF)) {
      case platform::kCommandExit:
        if (optionsSheetOpen()) {
          closeOptionsSheet();
        } else {
          quit(false);
        }
        break;
      case platform::kCommandOptions:
      case platform::kCommandMenuOptions:
        openOptionsSheet();
        break;
      case platform::kCommandMenuExit:
        if (optionsSheetOpen()) closeOptionsSheet();
        quit(false);
        break;
      case platform::kCommandWindowMode:
        toggleDisplayMode();
        break;
      case platform::kCommandPause:
        pause(true);
        break;
      case platform::kCommandResume:
        pause(false);
        break;
      default:
        break;
    }
  } else if (message.message == platform::kWmBringToFront) {
    // A second start asked for this run: desktop mode's hidden window comes back with it,
    // as the icon's left press brings it; the frame then raises it, and an open options
    // sheet stays over the window it belongs to.
    if (presenter_.mode() == ScenePresenter::Mode::Desktop) toggleDisplayMode();
    const std::intptr_t result = SaverFrame::HandleMessage(message);
    if (optionsSheetOpen()) optionsSheet_.bringToFront();
    return result;
  } else if (message.message == platform::kWmTimer && message.wParam == kTrayWatchTimer) {
    trayHostLooked();
    return 0;
  } else if (message.message == platform::kWmTrayNotify &&
             message.wParam == platform::kTrayIconId) {
    if (message.lParam == platform::kWmLButtonDown) {
      windows.sendMessage({mainWindow, platform::kWmCommand, platform::kCommandWindowMode, 0});
    } else if (message.lParam == platform::kWmRButtonUp) {
      showTrayMenu();
    }
  }
  return SaverFrame::HandleMessage(message);
}

std::int32_t RippleApp::offerMouseMessage(ui::Button& button, const platform::Message& message) {
  const int x = platform::pointParamX(message.lParam), y = platform::pointParamY(message.lParam);
  switch (message.message) {
    case platform::kWmMouseMove:
      return button.onPointerMove(x, y);
    case platform::kWmLButtonDown:
      return button.onButtonDown(x, y);
    case platform::kWmLButtonUp:
      return button.onButtonUp(x, y);
    default:
      return 0;
  }
}

void RippleApp::buttonClicked(ui::Button& button) {
  if (&button == optionButton.get()) {
    openOptionsSheet();
  } else if (&button == desktopModeButton.get()) {
    toggleDisplayMode();
  } else if (&button == exitButton.get()) {
    if (optionsSheetOpen()) closeOptionsSheet();
    quit(true);
  }
}

void RippleApp::showTrayMenu() {
  if (services.shell == nullptr) return;
  services.shell->trackPopupMenu(
      {paused ? platform::MenuItem{platform::kCommandResume, "Resume"} : platform::MenuItem{platform::kCommandPause, "Pause"},
       {platform::kCommandMenuOptions, "Options"},
       {platform::kCommandWindowMode, "Window Mode"},
       {platform::kCommandMenuExit, "Exit"}},
      services.shell->cursorPosition(), mainWindow);
}

bool RippleApp::desktopModeReachable() {
  // A display the water cannot be shown behind the windows of (Wayland, a server without
  // shared memory): the window stays. Said first, as no status-area host would mend it.
  if (runMode != frame::RunMode::Preview && !desktopTakeover.desktopModeAvailable()) {
    if (services.notices && !toldNoOverlay_)
      *services.notices
          << "marivelle: desktop mode cannot be shown on this display: it needs an X session "
             "whose server shares memory with the program (MIT-SHM); staying in window mode\n"
          << std::flush;
    toldNoOverlay_ = true;
    showNotice(std::string(kNoOverlayNotice));
    return false;
  }
  // Desktop mode is left through the status-area icon; without a host for it, the hidden
  // window could not be brought back, so the program stays where it can be reached.
  if (services.shell == nullptr || !services.shell->trayAvailable()) {
    if (services.notices && !toldNoDesktopMode_)
      *services.notices << "marivelle: desktop mode is left through the status-area icon, and no "
                           "status-area host is running; staying in window mode\n"
                        << std::flush;
    toldNoDesktopMode_ = true;
    showNotice(std::string(kNoTrayNotice));
    return false;
  }
  return true;
}

void RippleApp::showNotice(std::string text) {
  // In another program's window nobody asked us anything; and there are no buttons there.
  if (!frame::isWindowMode(runMode)) return;
  noticeText_ = std::move(text);
  noticePending_ = painter == nullptr;
  if (painter) placeNotice(ui::kNoticeSeconds);
  sceneChanged_ = true;
}

void RippleApp::placeNotice(float seconds) {
  const double scale = primaryScale();
  const auto px = [scale](int length) { return static_cast<int>(std::lround(length * scale)); };
  const platform::Rect screen = primaryRectInWindow();
  // Right-aligned with the Exit button, a little above the row of buttons.
  notice = std::make_unique<ui::Notice>(*painter, screen.right - px(5), screen.bottom - px(38),
                                        noticeText_, scale, seconds);
  // Wider than the screen (a small one at a large scale): its text starts where it can be
  // read, and what does not fit is cut off on the right.
  if (notice->left < screen.left) {
    notice->right += screen.left - notice->left;
    notice->left = screen.left;
  }
}

void RippleApp::forgetPointer() {
  for (ui::Button* button : buttons())
    if (button) button->forgetPointer();
}

void RippleApp::toggleDisplayMode() {
  if (!settings.desktopMode && !desktopModeReachable()) return;
  const bool was = settings.desktopMode;
  settings.desktopMode = !settings.desktopMode;
  std::lock_guard scene(pictureCycle->locks().sceneLock);
  switchDisplayMode();
  // The user's own choice is the one the next start begins in.
  if (settings.desktopMode != was) storedDesktopMode_.reset();
}

settings::OptionStore::StoreResult RippleApp::storeDisplayGroup() {
  settings::Settings stored = settings;
  if (storedDesktopMode_) stored.desktopMode = *storedDesktopMode_;
  return optionStore_.store(settings::SettingsGroup::Display, stored);
}

void RippleApp::switchDisplayMode() {
  // Every way into desktop mode comes here (the options sheet's too): one that cannot be
  // shown or left again is taken back before anything changes.
  if (displayMode() == ScenePresenter::Mode::Desktop && !desktopModeReachable()) {
    settings.desktopMode = false;
    return;
  }
  if (!desktopTakeover.switchDisplayMode(settings.desktopMode, runMode == frame::RunMode::Preview,
                                         mainWindow)) {
    tellBackgroundUnreadable();
    settings.desktopMode = false;
    return;
  }
  presenter_.enter(displayMode(), mainWindow);
  watchTrayHost(presenter_.mode() == ScenePresenter::Mode::Desktop);
  // The pointer went on elsewhere while the window was away: no button is still lit or
  // pressed from the click that hid it.
  if (displayMode() == ScenePresenter::Mode::Window) forgetPointer();
  sceneChanged_ = true;
}

void RippleApp::watchTrayHost(bool watching) {
  if (watching == watchingTrayHost_ || mainWindow == 0) return;
  watchingTrayHost_ = watching;
  if (watching) {
    windows.setTimer(mainWindow, kTrayWatchTimer, kTrayWatchMilliseconds);
  } else {
    windows.killTimer(mainWindow, kTrayWatchTimer);
  }
}

void RippleApp::trayHostLooked() {
  if (presenter_.mode() != ScenePresenter::Mode::Desktop) return watchTrayHost(false);
  if (services.shell != nullptr && services.shell->trayAvailable()) return;
  // The panel went (killed, or restarting): with its icon gone, nothing could bring the
  // hidden window back. The desktop mode the user chose stays stored for the next start.
  if (services.notices)
    *services.notices << "marivelle: the status-area host is gone, and desktop mode is left "
                         "through its icon; back in window mode\n"
                      << std::flush;
  if (!storedDesktopMode_) storedDesktopMode_ = true;
  settings.desktopMode = false;
  std::lock_guard scene(pictureCycle->locks().sceneLock);
  switchDisplayMode();
  showNotice(std::string(kTrayGoneNotice));
}

void RippleApp::tellBackgroundUnreadable() {
  if (services.notices)
    *services.notices << "marivelle: the desktop's background cannot be read, so desktop mode "
                         "cannot take it over; staying in window mode\n"
                      << std::flush;
}

ScenePresenter::Mode RippleApp::displayMode() const {
  if (runMode == frame::RunMode::Preview) return ScenePresenter::Mode::Preview;
  return settings.desktopMode ? ScenePresenter::Mode::Desktop : ScenePresenter::Mode::Window;
}

bool RippleApp::onBattery() const {
  return services.power != nullptr && services.power->onBattery().value_or(false);
}

double RippleApp::stepRate() const {
  if (options_.everyRefresh) return 0;
  const bool halved = onBattery() && settings.onBattery == static_cast<std::uint8_t>(
                                                               settings::OnBattery::HalfFrameRate);
  return halved ? settings.frameRate / 2.0 : static_cast<double>(settings.frameRate);
}

void RippleApp::followPowerStatus() {
  const bool pauseWanted =
      onBattery() && settings.onBattery == static_cast<std::uint8_t>(settings::OnBattery::Pause);
  if (pauseWanted && !paused) {
    pause(true);
    batteryPaused_ = true;
  } else if (!pauseWanted && batteryPaused_) {
    batteryPaused_ = false;
    pause(false);
  }
}

bool RippleApp::framesWanted() {
  // A pause the user ended (or began again) is the user's from then on.
  if (batteryPaused_ && !paused) batteryPaused_ = false;
  setStepRateLimit(stepRate());
  if (!paused || sceneChanged_) return true;
  // The buttons are drawn in window mode only.
  if (presenter_.mode() == ScenePresenter::Mode::Window && buttonsMoving()) return true;
  if (presenter_.mode() == ScenePresenter::Mode::Desktop &&
      (!presenter_.overlay.overlayFilled || presenter_.overlay.surfaceLost()))
    return true;
  // A device that waits for its reset (the window's size changed) is reset, and drawn, by
  // the next step.
  for (int i = 0; i < drawTargetCount; ++i)
    if (drawTargets[i].device && drawTargets[i].device->testCooperativeLevel() != gfx::kOk)
      return true;
  buttonClockHeld_ = true;
  return false;
}

void RippleApp::pause(bool pause) {
  if (paused == pause) return;
  const bool wasMoving = !paused && !sceneUnseen;
  paused = pause;
  followPauseWithClock(wasMoving);
}

void RippleApp::quit(bool underSceneLock) {
  // Quitting is set before the window mode's close-down releases the pictures.
  if (underSceneLock && frame::isWindowMode(runMode)) holdSceneForShutdown();
  RequestExit();
  shutdownHold_.giveBack();
}

void RippleApp::holdSceneForShutdown() {
  shutdownHold_.take(pictureCycle->locks());
  pictureCycle->setQuitting();
}

std::shared_ptr<gfx::Device> RippleApp::currentDevice() const {
  for (int i = 0; i < drawTargetCount; ++i)
    if (drawTargets[i].device.get() == device) return drawTargets[i].device;
  return nullptr;
}

bool RippleApp::buttonsMoving() const {
  if (notice && notice->showing()) return true;
  for (const ui::Button* b : buttons()) {
    if (b == nullptr) continue;
    const float rest = b->hovered ? 0.9f : b->minLevel;
    if (b->active || b->level != rest) return true;
  }
  return false;
}

bool RippleApp::displayIs32Bit() const {
  for (const platform::DisplayDevice& d : windows.displayDevices())
    if (d.primary && d.attachedToDesktop) return d.bitsPerPixel == 32;
  return true;  // settings that cannot be read do not stop the program
}

Status RippleApp::PrepareScene() {
  // Checked before anything else, in every mode: nothing has been changed when it ends the run.
  if (!displayIs32Bit()) {
    windows.messageBox(0, std::string(kDepthText), std::string(kDepthCaption),
                       platform::MessageBoxIcon::Warning);
    endProcess(0);
    return gfx::kOk;
  }
  // The key colour is copied in every mode, so an edited colour takes effect at the next start.
  const bool preview = runMode == frame::RunMode::Preview;
  // Desktop mode named for this run alone gives way to window mode where it cannot be shown,
  // as the Desktop Mode button does, rather than end the run.
  settings::Settings preparedWith = settings;
  if (options_.desktopMode) preparedWith.desktopMode = false;
  switch (desktopTakeover.prepareDesktopMode(preparedWith, preview, screenWidth, screenHeight,
                                             mainWindow)) {
    case desktop::DesktopTakeover::Outcome::OverlayFailed:
      endProcess(0);
      return gfx::kOk;
    case desktop::DesktopTakeover::Outcome::Ready:
    case desktop::DesktopTakeover::Outcome::WindowModeOnly:
      break;
  }
  // Desktop mode that could not be shown or left again (no status-area host) stays in
  // window mode and says why; what the store holds is kept.
  if (settings.desktopMode && !preview && !desktopModeReachable()) {
    if (!storedDesktopMode_) storedDesktopMode_ = true;
    settings.desktopMode = false;
  }
  // Only desktop mode changes the desktop; a background that cannot be read is an error of
  // the start, and nothing has been changed.
  if (!desktopTakeover.enterInitialMode(settings.desktopMode, preview, mainWindow))
    return gfx::kFail;
  presenter_.enter(displayMode(), mainWindow);
  watchTrayHost(presenter_.mode() == ScenePresenter::Mode::Desktop);

  watchPictureFolder();
  pictures::buildCatalogue(catalogue, settings.folder());
  if (services.notices) pictures::tellPictureFolderProblem(settings.folder(), *services.notices);
  engine.random().seed(options_.seed.value_or(services.clock.tickCount()));
  engine.setWaveSources(
      water::createWaveSources(static_cast<unsigned>(settings.waveNumber), engine.random()));
  // A start on the battery that says pause starts paused.
  followPowerStatus();
  return gfx::kOk;
}

Status RippleApp::CreateDeviceResources() {
  if (font) {
    font->setPixelScale(primaryScale());
    font->createDeviceResources(currentDevice());
  }
  engine.computeBands(backBufferDesc.width, backBufferDesc.height);
  return gfx::kOk;
}

Status RippleApp::CreateVolatileResources() {
  if (font && device != nullptr) {
    // The buttons hold on to the painter they were made with: they go first.
    const float noticeLeft = noticePending_ ? ui::kNoticeSeconds
                             : notice       ? notice->remainingShowTime()
                                            : 0.0f;
    notice.reset();
    optionButton.reset();
    desktopModeButton.reset();
    exitButton.reset();
    // A primary screen of another scale (the screens changed) needs its glyphs drawn anew.
    if (font->atlasScale() != 0 && font->atlasScale() != primaryScale()) {
      font->releaseVolatileResources();
      font->destroyDeviceResources();
      font->setPixelScale(primaryScale());
      font->createDeviceResources(currentDevice());
    }
    font->createVolatileResources();
    painter = std::make_unique<ui::WidgetPainter>(currentDevice(), *font);
    placeButtons();
    if (noticeLeft > 0) placeNotice(noticeLeft);
    noticePending_ = false;
  }
  presenter_.overlay.followScreens();
  pictureCycle->resetCountdown();
  engine.rainCountdown() = water::rainPeriod(settings.rainDensity);
  if (water::WaveSourceGroup* sources = engine.waveSources())
    sources->setEffectPeriod(static_cast<float>(settings.effectChangeInterval));

  if (device != nullptr) {
    pictureCycle->setScreens(pictureScreens());
    if (!pictureCycle->loadFirstPictures(backBufferDesc.width, backBufferDesc.height)) {
      pictureCycle->loadBuiltInPictures(backBufferDesc.width, backBufferDesc.height);
      catalogue.usingBuiltIns = true;
    }
    keepOutputImage();
    engine.allocateField(backBufferDesc.width, backBufferDesc.height);
  }
  if (water::WaveSourceGroup* sources = engine.waveSources()) {
    sources->setSpeed(4);
    sources->setRadius(1.5f * static_cast<float>(engine.heightField().width() / 2));
  }
  sceneChanged_ = true;
  return gfx::kOk;
}

std::vector<pictures::PictureRect> RippleApp::pictureScreens() const {
  // Each monitor shows the picture whole in its own part of the window, not one picture
  // stretched across the gap between two; one screen is all of the picture, as always.
  const std::vector<platform::Rect> monitors = monitorRectsInWindow();
  const platform::Rect whole{0, 0, static_cast<int>(backBufferDesc.width),
                             static_cast<int>(backBufferDesc.height)};
  std::vector<pictures::PictureRect> screens;
  if (monitors.size() == 1 && monitors.front() == whole) return screens;
  for (const platform::Rect& m : monitors)
    screens.push_back({m.left, m.top, m.width(), m.height()});
  return screens;
}

void RippleApp::placeButtons() {
  // At the bottom right of the primary screen, however many screens the window covers, and
  // as large as the screen's scale makes the rest of the desktop's controls.
  const double scale = primaryScale();
  const auto px = [scale](int length) { return static_cast<int>(std::lround(length * scale)); };
  const platform::Rect screen = primaryRectInWindow();
  const int w = screen.right, h = screen.bottom;
  const int top = h - px(30), width = px(120), height = px(22);
  optionButton = std::make_unique<ui::Button>(*painter, w - px(375), top, width, height, "Option");
  desktopModeButton =
      std::make_unique<ui::Button>(*painter, w - px(250), top, width, height, "Desktop Mode");
  exitButton = std::make_unique<ui::Button>(*painter, w - px(125), top, width, height, "Exit");
  for (ui::Button* button : buttons()) button->bevelBorder = px(ui::kBevelBorder);
}

void RippleApp::keepOutputImage() {
  std::shared_ptr<gfx::Surface>& outputImage = presenter_.outputImage;
  if (outputImage && device->isBackBufferView(*outputImage)) return;
  // Whatever image comes out of this, the engine must not take it for the one it wrote.
  engine.invalidateOutput();
  std::shared_ptr<gfx::Surface> view;
  if (gfx::failed(device->createBackBufferView(&view))) {
    // A back buffer that cannot be shared: an image of its own, copied at every frame.
    const bool fits = outputImage && outputImage->getDesc() == backBufferDesc;
    if (!fits) {
      outputImage.reset();
      device->createImageSurface(backBufferDesc.width, backBufferDesc.height, backBufferDesc.format,
                                 &outputImage);
    }
    return;
  }
  // A reset that kept the back buffer's size keeps the image, as an image of its own would
  // have kept it; one of another size starts black.
  if (outputImage && outputImage->getDesc() == view->getDesc()) device->copyRects(outputImage.get(), view.get());
  outputImage = std::move(view);
}

void RippleApp::updateCursor() {
  if (optionButton && optionButton->remainingShowTime() > 0) {
    windows.setCursor(platform::CursorShape::Arrow);
  } else if (!optionsSheetOpen()) {
    windows.setCursor(platform::CursorShape::Hidden);
  }
}

water::RefractionPictures RippleApp::picturesToRefract() {
  using Variant = water::RefractionPictures::Variant;
  pictures::FadePair& pair = pictureCycle->fadePair();
  if (!settings.pictureChangeEnabled)
    return picturesOf(pair.from, nullptr, Variant::Plain, 0, pair.serial);
  const water::RefractionPictures fading =
      picturesOf(pair.from, &pair.to, Variant::Blended, pair.level, pair.serial);
  // While the level moves, every frame blends; once it stands (for most of each picture's
  // interval) the mix is made once and refracted as one picture.
  if (pair.level != 255 || pair.mixed.empty()) return fading;
  if (pair.mixedLevel != pair.level) {
    engine.mixPictures(fading, pair.mixed.pixels.data());
    pair.mixedLevel = pair.level;
  }
  return picturesOf(pair.mixed, nullptr, Variant::Mixed, pair.level, pair.serial);
}

void RippleApp::advanceWater() {
  gfx::Surface* outputImage = presenter_.outputImage.get();
  water::OutputRows rows;
  gfx::LockedRect locked;
  // A lock that fails skips the refraction: the image keeps its last frame.
  const bool lockedImage = outputImage && gfx::succeeded(outputImage->lockRect(&locked));
  if (lockedImage) {
    const gfx::SurfaceDesc d = outputImage->getDesc();
    rows = {locked.bits, locked.pitch, d.width, d.height};
  }
  // The water's step may take a quarter of a frame at the rate in force, the rest being the
  // frame's drawing and presenting; within that, fewer threads cost less. A run given its
  // number of threads keeps them.
  const double rate = stepRate();
  engine.setStepBudget(options_.waterThreads == 0 && rate > 0 ? kStepShareOfFrame / rate : 0);
  engine.advanceWater(settings, picturesToRefract(), rows);
  if (lockedImage) outputImage->unlockRect();
  presenter_.outputWritten(engine.outputChanges());
}

Status RippleApp::AdvanceFrame() {
  // The buttons' clock, by the millisecond clock in single precision.
  const float now = static_cast<float>(services.clock.milliseconds());
  frameDelta_ = buttonClockHeld_ ? 0.0f : (now - lastTick_) * 0.001f;
  lastTick_ = now;
  // Frames nobody saw leave the buttons as they were shown, as do the loop's sleeps: the
  // buttons' clock goes on with the next frame seen.
  buttonClockHeld_ = sceneUnseen;
  updateCursor();

  if (services.folderWatch) {
    std::int64_t perSecond = 0;
    const double seconds =
        services.clock.performanceFrequency(&perSecond) && perSecond > 0
            ? static_cast<double>(services.clock.performanceCounter()) / perSecond
            : now / 1000;
    if (pictures::refreshPictureFolder(folderRefresh_, services.folderWatch->changes(), seconds,
                                       catalogue, pictureCycle->locks(), settings.folder()) &&
        services.diagnostics)
      *services.diagnostics << "marivelle: the picture folder changed: "
                            << catalogue.pictureList.size()
                            << (catalogue.pictureList.size() == 1 ? " picture\n" : " pictures\n")
                            << std::flush;
  }

  // An unseen scene holds still as a paused one does, and goes on from where it stood; so
  // does one whose first pictures are still being decoded.
  const bool moving = !paused && !sceneUnseen && pictureCycle->picturesReady();
  if (moving) {
    engine.rain(elapsedTime, settings);
    if (settings.pictureChangeEnabled) pictureCycle->updatePictureChange(elapsedTime);
    // The fade step comes after the propagation in the frame's order; nothing the
    // propagation does depends on the level, so it is taken first and the new heights can
    // be refracted while they are still in cache.
    pictureCycle->advanceFade();
    advanceWater();
    engine.moveWaveSources(elapsedTime, settings);
    sceneChanged_ = true;
  }
  // The overlay shows the water alone: only its moving changes what desktop mode shows.
  if (presenter_.mode() == ScenePresenter::Mode::Desktop) {
    sceneChanged_ = false;
    return moving ? gfx::kOk : gfx::kFalse;
  }
  const bool changed = std::exchange(sceneChanged_, false) || buttonsMoving();
  return changed ? gfx::kOk : gfx::kFalse;
}

Status RippleApp::DrawFrame() {
  // Desktop mode shows the output image through the overlay: nothing is drawn for it.
  if (!presenter_.drawsIntoTargets() || device == nullptr) return gfx::kOk;
  device->clear(gfx::kClearTarget, 0x000000FF, 1.0f, 0);
  if (gfx::failed(device->beginScene())) return gfx::kOk;
  std::shared_ptr<gfx::Surface> target;
  // The output image is a view of the back buffer: the copy costs nothing.
  const std::shared_ptr<gfx::Surface>& outputImage = presenter_.outputImage;
  if (outputImage && gfx::succeeded(device->getRenderTarget(&target)))
    device->copyRects(outputImage.get(), target.get());
  target.reset();
  // The buttons are window mode's: another program's window shows the water alone.
  presenter_.startDrawing();
  if (presenter_.mode() == ScenePresenter::Mode::Window) {
    // Where each may have drawn, its edges and their rasterised neighbours included.
    const auto drawn = [this](const ui::Widget& widget) {
      const ui::Rect r = widget.absoluteRect();
      presenter_.drawnOver({r.left - 1, r.top - 1, r.right + 2, r.bottom + 2});
    };
    for (ui::Button* button : buttons()) {
      if (!button) continue;
      button->update(frameDelta_);
      drawn(*button);
    }
    if (notice) {
      notice->update(frameDelta_);
      drawn(*notice);
    }
  }
  device->endScene();
  return gfx::kOk;
}

Status RippleApp::ReleaseVolatileResources() {
  if (font) font->releaseVolatileResources();
  pictureCycle->releasePictures();
  engine.releaseField();
  return gfx::kOk;
}

Status RippleApp::DestroyDeviceResources() {
  // Kept until ReleaseScene: no picture load may begin between here and the end.
  holdSceneForShutdown();
  if (font) font->destroyDeviceResources();
  presenter_.release();
  engine.invalidateOutput();
  return gfx::kOk;
}

Status RippleApp::ReleaseScene() {
  // A sheet still open goes first: what it changed without an OK is not what the user
  // chose to keep, and is not stored below.
  if (optionsSheetOpen()) closeOptionsSheet();
  // A start that failed before the settings were read holds only the defaults; storing
  // them would overwrite the user's folder, display mode and colour. Nothing is said here
  // of what cannot be stored: the end of the run says it.
  if (settingsLoaded_) storeDisplayGroup();
  engine.setWaveSources(nullptr);
  notice.reset();
  optionButton.reset();
  desktopModeButton.reset();
  exitButton.reset();
  painter.reset();
  font.reset();
  // Giving the desktop back: the status-area icon goes, whether or not there is one.
  desktopTakeover.restoreDesktop(runMode == frame::RunMode::Preview, mainWindow);
  catalogue.pictureList.clear();

  // A run that failed before it had a device never went through DestroyDeviceResources.
  if (!pictureCycle->quitting()) {
    std::lock_guard scene(pictureCycle->locks().sceneLock);
    pictureCycle->setQuitting();
  }
  pictureCycle->releasePictures();
  engine.releaseField();
  shutdownHold_.giveBack();
  pictureCycle->waitForLoader();
  engine.stopWorkers();
  finishStoring();
  return gfx::kOk;
}

void RippleApp::watchPictureFolder() {
  if (services.folderWatch == nullptr) return;
  services.folderWatch->watch(std::string(settings.folder()));
  folderRefresh_.restart(services.folderWatch->changes());
}

}  // namespace marivelle::app
