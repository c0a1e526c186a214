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

PictureCycle::~PictureCycle() {
  cancel_.store(true);
  waitForLoader();
}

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
  ++pair_.serial;
}

void PictureCycle::finishFirstPair() {
  stagedCurrent_.pixels = pair_.from.pixels;
  stagedNext_.pixels = pair_.to.pixels;
  ++pair_.serial;
}

bool PictureCycle::picturesReady() {
  std::lock_guard ready(locks_.readyLock);
  return !firstPairPending_;
}

bool PictureCycle::loadFirstPictures(int width, int height) {
  waitForLoader();
  std::lock_guard loader(locks_.loaderLock);
  const std::size_t n = catalogue_.pictureList.size();
  if (n == 0) return false;
  const std::uint32_t first = catalogue_.pictureIndex % n;
  catalogue_.pictureIndex = static_cast<std::uint32_t>((first + 1) % n);
  cancel_.store(quitting_);
  if (waitForLoads_) {
    allocatePictures(width, height);
    loader_({catalogue_.pictureList[first], {}, &cancel_}, pair_.from);
    if (n == 1) {
      pair_.to.pixels = pair_.from.pixels;
    } else {
      loader_({catalogue_.pictureList[catalogue_.pictureIndex], {}, &cancel_}, pair_.to);
    }
    finishFirstPair();
    return true;
  }
  // Nothing is shown until the pair is in; the loader makes pictures of its own and hands
  // them over, so nothing here is written while it decodes.
  for (PictureImage* p : {&pair_.from, &pair_.to, &stagedCurrent_, &stagedNext_}) p->release();
  pair_.mixed.allocate(width, height, picturePitchFor(width));
  pair_.mixedLevel = -1;
  ++pair_.serial;
  pictureWidth_ = width;
  pictureHeight_ = height;
  firstPath_ = catalogue_.pictureList[first];
  secondPath_ = n == 1 ? std::string() : catalogue_.pictureList[catalogue_.pictureIndex];
  {
    std::lock_guard ready(locks_.readyLock);
    firstPairPending_ = true;
  }
  startLoader(&PictureCycle::firstPairLoaderThread);
  return true;
}

void PictureCycle::loadBuiltInPictures(int width, int height) {
  waitForLoader();
  std::lock_guard loader(locks_.loaderLock);
  allocatePictures(width, height);
  loader_({{}, builtIns_(109), nullptr}, pair_.from);
  loader_({{}, builtIns_(110), nullptr}, pair_.to);
  finishFirstPair();
  std::lock_guard ready(locks_.readyLock);
  firstPairPending_ = false;
}

void PictureCycle::releasePictures() {
  auto release = [this] {
    for (PictureImage* p : {&pair_.from, &pair_.to, &pair_.mixed, &stagedCurrent_, &stagedNext_})
      p->release();
    pair_.mixedLevel = -1;
    ++pair_.serial;
  };
  cancel_.store(true);
  // The shutdown holds sceneLock, which a loader still takes to hand its picture over, so
  // waiting for it here could never end; it hands nothing over once quitting is set.
  if (quitting_) return release();
  waitForLoader();
  std::lock_guard loader(locks_.loaderLock);
  release();
  cancel_.store(false);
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
  ++pair_.serial;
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
  startLoader(&PictureCycle::loaderThread);
  if (waitForLoads_) joinLoader();
}

void PictureCycle::startLoader(void (PictureCycle::*run)()) {
  // The previous loader has set its picture ready before this request could come, so this
  // waits for its last few instructions at most. Done before sceneLock is taken: a loader
  // needs that lock to finish.
  joinLoader();
  std::lock_guard scene(locks_.sceneLock);
  if (!quitting_) loaderThread_ = std::thread([this, run] { (this->*run)(); });
}

void PictureCycle::loaderThread() {
  platform::lowerCurrentThreadToIdle();
  std::lock_guard loader(locks_.loaderLock);
  PictureImage target;
  std::string path;
  std::uint32_t index = 0;
  {
    std::lock_guard scene(locks_.sceneLock);
    if (quitting_) return;
    setReady(false);
    const std::size_t n = catalogue_.pictureList.size();
    // The folder may have been emptied between the request and this run; the two pictures
    // last staged then alternate, as with the built-in pictures.
    if (n == 0 || stagedNext_.empty()) {
      std::swap(stagedCurrent_, stagedNext_);
      setReady(true);
      return;
    }
    index = static_cast<std::uint32_t>((catalogue_.pictureIndex + 1) % n);
    path = catalogue_.pictureList[index];
    // The picture shown last becomes the one to fade from; the buffer of the one before it
    // is decoded into, outside the lock, so that neither the frame nor the shutdown ever
    // waits for a decode.
    target = std::move(stagedCurrent_);
    stagedCurrent_ = std::move(stagedNext_);
    stagedNext_ = {};
  }
  loader_({path, {}, &cancel_}, target);
  std::lock_guard scene(locks_.sceneLock);
  if (!quitting_) {
    catalogue_.pictureIndex = index;
    stagedNext_ = std::move(target);
  }
  setReady(true);
}

void PictureCycle::firstPairLoaderThread() {
  std::lock_guard loader(locks_.loaderLock);
  std::string first, second;
  int width = 0, height = 0;
  {
    std::lock_guard scene(locks_.sceneLock);
    if (quitting_) return;
    first = firstPath_;
    second = secondPath_;
    width = pictureWidth_;
    height = pictureHeight_;
  }
  PictureImage from, to;
  const int pitch = picturePitchFor(width);
  from.allocate(width, height, pitch);
  to.allocate(width, height, pitch);
  loader_({first, {}, &cancel_}, from);
  if (second.empty()) {
    to.pixels = from.pixels;
  } else if (!cancel_.load()) {
    loader_({second, {}, &cancel_}, to);
  }
  std::lock_guard scene(locks_.sceneLock);
  if (quitting_ || cancel_.load()) return;
  stagedCurrent_ = from;
  stagedNext_ = to;
  pair_.from = std::move(from);
  pair_.to = std::move(to);
  pair_.mixedLevel = -1;
  ++pair_.serial;
  std::lock_guard ready(locks_.readyLock);
  firstPairPending_ = false;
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
