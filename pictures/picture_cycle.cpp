#include "pictures/picture_cycle.h"

#include <algorithm>
#include <utility>

#include "platform/thread_priority.h"

namespace marivelle::pictures {

int picturePitchFor(int width) {
  return (width * 4 + 63) / 64 * 64;
}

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

PicturePlacement PictureCycle::currentPlacement() const {
  const int fit = std::clamp<int>(settings_.pictureFit, 0, 2);
  return {static_cast<PictureFit>(fit), screens_};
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
  {
    std::lock_guard loader(locks_.loaderLock);
    if (!startFirstPair(width, height)) return false;
  }
  // The loader takes loaderLock itself: it is waited for outside it.
  if (waitForLoads_) joinLoader();
  return true;
}

bool PictureCycle::startFirstPair(int width, int height) {
  const std::size_t n = catalogue_.pictureList.size();
  if (n == 0) return false;
  {
    // The index names the second picture from now on, as when every file shows; the
    // loader moves it on past any file it has to pass over.
    std::lock_guard scene(locks_.sceneLock);
    firstIndex_ = catalogue_.pictureIndex % n;
    firstGeneration_ = catalogue_.folderGeneration;
    catalogue_.pictureIndex = static_cast<std::uint32_t>((firstIndex_ + 1) % n);
  }
  cancel_.store(quitting_);
  // Nothing is shown until the pair is in; the loader makes pictures of its own and hands
  // them over, so nothing here is written while it decodes.
  for (PictureImage* p : {&pair_.from, &pair_.to, &stagedCurrent_, &stagedNext_}) p->release();
  pair_.mixed.allocate(width, height, picturePitchFor(width));
  pair_.mixedLevel = -1;
  ++pair_.serial;
  pictureWidth_ = width;
  pictureHeight_ = height;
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
  pictureWidth_ = width;
  pictureHeight_ = height;
  allocatePictures(width, height);
  const PicturePlacement placement = currentPlacement();
  loader_({{}, builtIns_(109), nullptr, placement}, pair_.from);
  loader_({{}, builtIns_(110), nullptr, placement}, pair_.to);
  finishFirstPair();
  {
    std::lock_guard scene(locks_.sceneLock);
    stagedCurrentPath_.clear();
    stagedNextPath_.clear();
    shownFromPath_.clear();
  }
  nextBuiltIn_ = 109;
  std::lock_guard ready(locks_.readyLock);
  firstPairPending_ = false;
}

void PictureCycle::reloadPictures() {
  if (pictureWidth_ == 0 || quitting_) return;
  const int width = pictureWidth_, height = pictureHeight_;
  releasePictures();
  changePending_ = false;
  {
    std::lock_guard scene(locks_.sceneLock);
    if (!shownFromPath_.empty() && !catalogue_.pictureList.empty())
      catalogue_.pictureIndex = catalogue_.positionOf(shownFromPath_);
  }
  if (!loadFirstPictures(width, height)) loadBuiltInPictures(width, height);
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

void PictureCycle::limitCountdown() {
  pictureCountdown_ =
      std::min(pictureCountdown_, static_cast<float>(settings_.pictureChangeInterval));
}

void PictureCycle::advanceFade() {
  if (settings_.pictureChangeEnabled && pair_.level < 255) ++pair_.level;
}

void PictureCycle::install() {
  pair_.from.pixels = stagedCurrent_.pixels;
  pair_.to.pixels = stagedNext_.pixels;
  pair_.level = 0;
  pair_.mixedLevel = -1;
  {
    std::lock_guard scene(locks_.sceneLock);
    shownFromPath_ = stagedCurrentPath_;
  }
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
    {
      std::lock_guard scene(locks_.sceneLock);
      std::swap(stagedCurrentPath_, stagedNextPath_);
    }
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
  placement_ = currentPlacement();
  if (!quitting_) loaderThread_ = std::thread([this, run] { (this->*run)(); });
}

PictureCycle::Found PictureCycle::loadFirstShowable(PictureImage& target, From from,
                                                    const std::string& after,
                                                    std::size_t attempts) {
  Found found;
  std::string previous = after;
  for (std::size_t tried = 0; tried < attempts; ++tried) {
    std::string path;
    PicturePlacement placement;
    std::uint32_t generation = 0;
    {
      std::lock_guard scene(locks_.sceneLock);
      const std::size_t n = catalogue_.pictureList.size();
      if (quitting_ || n == 0) {
        found.stopped = quitting_;
        return found;
      }
      std::size_t index = 0;
      if (tried == 0 && from == From::Index) {
        index = firstIndex_ % n;
      } else if (tried == 0 && from == From::AfterIndex) {
        index = (catalogue_.pictureIndex + 1) % n;
      } else {
        // After the entry tried last: where it stands now, or where it stood.
        index = (catalogue_.positionOf(previous) + 1) % n;
      }
      path = catalogue_.pictureList[index];
      placement = placement_;
      generation = catalogue_.folderGeneration;
    }
    if (loader_({path, {}, &cancel_, placement}, target)) {
      found.shown = true;
      found.path = std::move(path);
      found.generation = generation;
      return found;
    }
    if (cancel_.load()) {
      found.stopped = true;
      return found;
    }
    previous = std::move(path);
  }
  return found;
}

void PictureCycle::loadNextBuiltIn(PictureImage& target, const PicturePlacement& placement) {
  loader_({{}, builtIns_(nextBuiltIn_), nullptr, placement}, target);
  nextBuiltIn_ = nextBuiltIn_ == 109 ? 110 : 109;
}

void PictureCycle::pointIndexAt(const Found& found) {
  if (found.shown && found.generation == catalogue_.folderGeneration)
    catalogue_.pictureIndex = catalogue_.positionOf(found.path);
}

void PictureCycle::loaderThread() {
  platform::lowerCurrentThreadToIdle();
  std::lock_guard loader(locks_.loaderLock);
  PictureImage target;
  std::size_t entries = 0;
  PicturePlacement placement;
  {
    std::lock_guard scene(locks_.sceneLock);
    if (quitting_) return;
    setReady(false);
    entries = catalogue_.pictureList.size();
    // The folder may have been emptied between the request and this run; the two pictures
    // last staged then alternate, as with the built-in pictures.
    if (entries == 0 || stagedNext_.empty()) {
      std::swap(stagedCurrent_, stagedNext_);
      std::swap(stagedCurrentPath_, stagedNextPath_);
      setReady(true);
      return;
    }
    placement = placement_;
    // The picture shown last becomes the one to fade from; the buffer of the one before it
    // is decoded into, outside the lock, so that neither the frame nor the shutdown ever
    // waits for a decode.
    target = std::move(stagedCurrent_);
    stagedCurrent_ = std::move(stagedNext_);
    stagedCurrentPath_ = std::move(stagedNextPath_);
    stagedNext_ = {};
    stagedNextPath_.clear();
  }
  // Once round the catalogue at most, from the entry after the one shown.
  const Found found = loadFirstShowable(target, From::AfterIndex, {}, entries);
  if (!found.shown && !found.stopped) loadNextBuiltIn(target, placement);
  std::lock_guard scene(locks_.sceneLock);
  if (!quitting_) {
    pointIndexAt(found);
    stagedNext_ = std::move(target);
    stagedNextPath_ = found.shown ? found.path : std::string();
  }
  setReady(true);
}

void PictureCycle::firstPairLoaderThread() {
  std::lock_guard loader(locks_.loaderLock);
  int width = 0, height = 0;
  std::size_t entries = 0;
  PicturePlacement placement;
  {
    std::lock_guard scene(locks_.sceneLock);
    if (quitting_) return;
    width = pictureWidth_;
    height = pictureHeight_;
    entries = catalogue_.pictureList.size();
    placement = placement_;
  }
  PictureImage from, to;
  const int pitch = picturePitchFor(width);
  from.allocate(width, height, pitch);
  to.allocate(width, height, pitch);
  // The first that shows from the index on, then the first that shows after it; when it is
  // the only one, it fades into itself, and when none shows, the built-in pair stands in.
  Found first = loadFirstShowable(from, From::Index, {}, entries);
  Found second;
  if (first.shown) {
    second = loadFirstShowable(to, From::AfterPath, first.path, entries - 1);
    if (!second.shown && !second.stopped) {
      to.pixels = from.pixels;
      second = first;
    }
  } else if (!first.stopped) {
    nextBuiltIn_ = 109;
    loadNextBuiltIn(from, placement);
    loadNextBuiltIn(to, placement);
  }
  std::lock_guard scene(locks_.sceneLock);
  if (quitting_ || cancel_.load()) return;
  // A folder chosen while the pair decoded has put the index where its first picture comes
  // next; it stays there.
  if (second.generation == firstGeneration_) pointIndexAt(second);
  stagedCurrent_ = from;
  stagedNext_ = to;
  stagedCurrentPath_ = first.shown ? first.path : std::string();
  stagedNextPath_ = second.shown ? second.path : std::string();
  shownFromPath_ = stagedCurrentPath_;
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
