#include "pictures/picture_cycle.h"

#include <utility>

#include "platform/thread_priority.h"

namespace marivelle::pictures {

int picturePitchFor(int width) { return (width * 4 + 63) / 64 * 64; }

PictureCycle::PictureCycle(const settings::Settings& settings, PictureCatalogue& catalogue,
                           Loader loader, BuiltIns builtIns)
    : settings_(settings),
      catalogue_(catalogue),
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

void PictureCycle::allocatePictures(int width, int height) {
  const int pitch = picturePitchFor(width);
  for (PictureImage* p : {&pair_.from, &pair_.to, &pair_.mixed, &stagedCurrent_, &stagedNext_})
    p->allocate(width, height, pitch);
  pair_.mixedLevel = -1;
}

void PictureCycle::finishFirstPair() {
  stagedCurrent_.pixels = pair_.from.pixels;
  stagedNext_.pixels = pair_.to.pixels;
}

bool PictureCycle::loadFirstPictures(int width, int height) {
  std::lock_guard loader(locks_.loaderLock);
  const std::size_t n = catalogue_.pictureList.size();
  if (n == 0) return false;
  const std::uint32_t first = catalogue_.pictureIndex % n;
  catalogue_.pictureIndex = static_cast<std::uint32_t>((first + 1) % n);
  allocatePictures(width, height);
  loader_({catalogue_.pictureList[first], {}}, pair_.from);
  if (n == 1) {
    pair_.to.pixels = pair_.from.pixels;
  } else {
    loader_({catalogue_.pictureList[catalogue_.pictureIndex], {}}, pair_.to);
  }
  finishFirstPair();
  return true;
}

void PictureCycle::loadBuiltInPictures(int width, int height) {
  std::lock_guard loader(locks_.loaderLock);
  allocatePictures(width, height);
  loader_({{}, builtIns_(109)}, pair_.from);
  loader_({{}, builtIns_(110)}, pair_.to);
  finishFirstPair();
}

void PictureCycle::releasePictures() {
  auto release = [this] {
    for (PictureImage* p : {&pair_.from, &pair_.to, &pair_.mixed, &stagedCurrent_, &stagedNext_})
      p->release();
    pair_.mixedLevel = -1;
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

void PictureCycle::advanceFade() {
  if (settings_.pictureChangeEnabled && pair_.level < 255) ++pair_.level;
}

void PictureCycle::install() {
  pair_.from.pixels = stagedCurrent_.pixels;
  pair_.to.pixels = stagedNext_.pixels;
  pair_.level = 0;
  pair_.mixedLevel = -1;
  changePending_ = false;
  resetCountdown();
}

void PictureCycle::updatePictureChange(float elapsedSeconds) {
  pictureCountdown_ -= elapsedSeconds;
  const float interval = static_cast<float>(settings_.pictureChangeInterval);
  const bool due = pictureCountdown_ <= 0 || pictureCountdown_ >= interval;
  if (!due || pair_.level != 255) return;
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
