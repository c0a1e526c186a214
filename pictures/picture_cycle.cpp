#include "pictures/picture_cycle.h"

#include <utility>

#include "platform/thread_priority.h"

namespace marivelle::pictures {

int picturePitchFor(int width) { return (width * 4 + 63) / 64 * 64; }

PictureCycle::PictureCycle(const settings::Settings& settings, PictureCatalogue& catalogue,
                           water::SceneLocks& locks, water::FrameDriver& driver, Loader loader,
                           BuiltIns builtIns)
    : settings_(settings),
      catalogue_(catalogue),
      locks_(locks),
      driver_(driver),
      loader_(std::move(loader)),
      builtIns_(std::move(builtIns)) {}

PictureCycle::~PictureCycle() { waitForLoader(); }

bool PictureCycle::pictureReady() {
  std::lock_guard ready(locks_.readyLock);
  return pictureReady_;
}

void PictureCycle::setReady(bool ready) {
  std::lock_guard lock(locks_.readyLock);
  pictureReady_ = ready;
}

void PictureCycle::allocatePictures(const gfx::SurfaceDesc& backBuffer) {
  const int pitch = picturePitchFor(backBuffer.width);
  for (PictureImage* p : {&driver_.fadeFrom(), &driver_.fadeTo(), &stagedCurrent_, &stagedNext_})
    p->allocate(backBuffer.width, backBuffer.height, pitch);
}

void PictureCycle::finishFirstPair(gfx::Device& device, const gfx::SurfaceDesc& backBuffer) {
  stagedCurrent_.pixels = driver_.fadeFrom().pixels;
  stagedNext_.pixels = driver_.fadeTo().pixels;
  driver_.createOutputImage(device, backBuffer.width, backBuffer.height, backBuffer.format);
  driver_.heightField().allocate(backBuffer.width, backBuffer.height);
}

bool PictureCycle::loadFirstPictures(gfx::Device& device, const gfx::SurfaceDesc& backBuffer) {
  std::lock_guard loader(locks_.loaderLock);
  const std::size_t n = catalogue_.pictureList.size();
  if (n == 0) return false;
  const std::uint32_t first = catalogue_.pictureIndex % n;
  catalogue_.pictureIndex = static_cast<std::uint32_t>((first + 1) % n);
  allocatePictures(backBuffer);
  loader_({catalogue_.pictureList[first], {}}, driver_.fadeFrom());
  if (n == 1) {
    driver_.fadeTo().pixels = driver_.fadeFrom().pixels;
  } else {
    loader_({catalogue_.pictureList[catalogue_.pictureIndex], {}}, driver_.fadeTo());
  }
  finishFirstPair(device, backBuffer);
  return true;
}

void PictureCycle::loadBuiltInPictures(gfx::Device& device, const gfx::SurfaceDesc& backBuffer) {
  std::lock_guard loader(locks_.loaderLock);
  allocatePictures(backBuffer);
  loader_({{}, builtIns_(109)}, driver_.fadeFrom());
  loader_({{}, builtIns_(110)}, driver_.fadeTo());
  finishFirstPair(device, backBuffer);
}

void PictureCycle::releasePictures() {
  auto release = [this] {
    for (PictureImage* p : {&driver_.fadeFrom(), &driver_.fadeTo(), &stagedCurrent_, &stagedNext_})
      p->release();
    driver_.heightField().release();
  };
  // Once quitting is set under sceneLock no loader touches a picture again (one that still
  // waits for the lock ends without touching anything), and the caller of the shutdown holds
  // sceneLock: waiting for the loader here could never end.
  if (quitting_) return release();
  waitForLoader();
  std::lock_guard loader(locks_.loaderLock);
  release();
}

void PictureCycle::resetCountdown() {
  pictureCountdown_ = static_cast<float>(settings_.pictureChangeInterval);
}

void PictureCycle::install() {
  driver_.fadeFrom().pixels = stagedCurrent_.pixels;
  driver_.fadeTo().pixels = stagedNext_.pixels;
  driver_.fadeLevel() = 0;
  changePending_ = false;
  resetCountdown();
}

void PictureCycle::updatePictureChange(float elapsedSeconds) {
  pictureCountdown_ -= elapsedSeconds;
  const float interval = static_cast<float>(settings_.pictureChangeInterval);
  const bool due = pictureCountdown_ <= 0 || pictureCountdown_ >= interval;
  if (!due || driver_.fadeLevel() != 255) return;
  if (!changePending_) {
    requestNextPicture();
    changePending_ = true;
    return;
  }
  if (pictureReady() && !stagedCurrent_.empty()) install();
}

void PictureCycle::requestNextPicture() {
  if (catalogue_.usingBuiltIns) {
    std::swap(stagedCurrent_, stagedNext_);
    setReady(true);
    return;
  }
  setReady(false);
  // The previous loader has set its picture ready before this request could come, so this
  // waits for its last few instructions at most. Done before sceneLock is taken: a loader
  // needs that lock to finish.
  joinLoader();
  {
    std::lock_guard scene(locks_.sceneLock);
    if (!quitting_) loaderThread_ = std::thread([this] { loaderThread(); });
  }
  if (waitForLoads_) joinLoader();
}

void PictureCycle::loaderThread() {
  platform::lowerCurrentThreadToIdle();
  std::lock_guard loader(locks_.loaderLock);
  std::lock_guard scene(locks_.sceneLock);
  if (quitting_) return;
  setReady(false);
  const std::size_t n = catalogue_.pictureList.size();
  std::swap(stagedCurrent_, stagedNext_);
  // The folder may have been emptied between the request and this run; the two pictures
  // last staged then alternate, as with the built-in pictures.
  if (n > 0 && !stagedNext_.empty()) {
    catalogue_.pictureIndex = static_cast<std::uint32_t>((catalogue_.pictureIndex + 1) % n);
    loader_({catalogue_.pictureList[catalogue_.pictureIndex], {}}, stagedNext_);
  }
  setReady(true);
}

void PictureCycle::joinLoader() {
  if (loaderThread_.joinable()) loaderThread_.join();
}

void PictureCycle::waitForLoader() {
  joinLoader();
  // A loader started by someone else's request would hold this lock for its whole run.
  std::lock_guard loader(locks_.loaderLock);
}

}  // namespace marivelle::pictures
