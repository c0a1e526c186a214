#pragma once
// The change cycle: every `pictureChangeInterval` seconds the next picture is installed and
// faded in over 255 frames. The next picture is decoded ahead on a loader thread at idle
// priority into a pair of staging pictures, in which the picture shown last becomes the one
// to fade from; the frame thread copies the pair into the fade pictures between frames.
//
// The cycle owns the four pictures, the fade level and the locks that keep the loader apart
// from the rest of the program. The water reads the fade pair (and the mix of it that
// stands for the pair once the fade is over) through fadePair(), only between the frame
// thread's own steps.

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "pictures/catalogue.h"
#include "pictures/picture_image.h"
#include "pictures/picture_placement.h"
#include "pictures/scene_locks.h"
#include "settings/settings.h"

namespace marivelle::pictures {

// A picture file, or the bytes of a built-in one when `path` is empty, and how it is put
// on the screen picture. A decode stops soon after `cancel` (when there is one) turns true:
// the program is ending, or the pictures are about to be made anew.
struct PictureSource {
  std::string path;
  std::span<const std::uint8_t> bytes;
  const std::atomic<bool>* cancel = nullptr;
  PicturePlacement placement;
};

// The two pictures a cross-fade runs between, its level, and a picture for the mix of the
// two at the level, which is valid while `mixedLevel` says so.
struct FadePair {
  PictureImage from;  // shown at level 0, and alone while picture change is off
  PictureImage to;    // shown at level 255
  std::uint8_t level = 0;
  PictureImage mixed;
  int mixedLevel = -1;  // the level `mixed` holds the pair at; -1: none
  // Counts the times `from` and `to` were given new bytes (often where the old ones were),
  // so that whoever keeps an image made of them knows when to make it again.
  std::uint64_t serial = 0;
};

// A file that cannot be shown (not a picture, damaged, refused for its cost) never takes a
// turn: the next entry of the catalogue is loaded in its place, each entry tried at most
// once per change; when none shows, a built-in picture does (109 and 110 by turns), and
// the next change tries the folder again.
class PictureCycle {
 public:
  // Decodes the source and places it into the target, which already has the screen's
  // size and pitch. False when the source could not be shown (the target then holds
  // whatever the loader chose to show in its place).
  using Loader = std::function<bool(const PictureSource& source, PictureImage& target)>;
  // The bytes of built-in picture 109 or 110.
  using BuiltIns = std::function<std::span<const std::uint8_t>(int resourceId)>;

  PictureCycle(const settings::Settings& settings, PictureCatalogue& catalogue, Loader loader,
               BuiltIns builtIns);
  // Stops a running load and waits for it.
  ~PictureCycle();
  PictureCycle(const PictureCycle&) = delete;
  PictureCycle& operator=(const PictureCycle&) = delete;

  // At every creation of the device objects: the pair at the catalogue's index into the
  // fade and staging pictures, all of the screen's size. False, doing nothing, when the
  // catalogue is empty. Waits for a running loader first, so a re-creation never overlaps
  // one; never call it holding sceneLock. The pair is decoded on the loader thread, so the
  // program keeps answering while a slow picture decodes: picturesReady() says when it is
  // in (at once when every load is waited for).
  bool loadFirstPictures(int width, int height);
  // The same with the built-in pictures 109 and 110; the index is left alone.
  void loadBuiltInPictures(int width, int height);
  // The pictures on show made anew, as loadFirstPictures makes them, from the one the fade
  // started from; the fade level stays. For a change of how pictures are placed, which
  // every picture decoded from now on takes over (Settings::pictureFit, the screens).
  // Never call it holding sceneLock. Does nothing before the first pictures were loaded.
  void reloadPictures();
  // The screens each picture is placed in, as rectangles of the screen-size pictures;
  // empty (the default): the whole picture is one screen. Taken over by the next decode.
  void setScreens(std::vector<PictureRect> screens) { screens_ = std::move(screens); }
  // Frees the pictures. A running load is told to stop and, unless quitting is set (the
  // shutdown, which holds sceneLock), waited for; a loader only ever writes pictures of its
  // own and hands them over under sceneLock, so freeing them never races with it.
  void releasePictures();
  // The first pair is in: the fade pictures may be shown.
  bool picturesReady();

  void resetCountdown();
  // A countdown longer than the interval (set from a longer one) is cut to the interval.
  void limitCountdown();
  // The change step of a frame (only while picture change is on and not paused).
  void updatePictureChange(float elapsedSeconds);
  void requestNextPicture();
  // The fade step of a frame: one level further while picture change is on.
  void advanceFade();

  // No loader starts after this, and one that runs stops soon and hands nothing over; the
  // caller holds sceneLock.
  void setQuitting() {
    quitting_ = true;
    cancel_.store(true);
  }
  bool quitting() const { return quitting_; }
  // Returns once no loader runs any more. Never call it holding sceneLock.
  void waitForLoader();

  // A deterministic caller (the headless renderer, tests) has every request's picture
  // loaded before the request returns, so the frame of an install depends only on inputs.
  void setWaitForLoads(bool wait) { waitForLoads_ = wait; }

  SceneLocks& locks() { return locks_; }
  FadePair& fadePair() { return pair_; }
  const FadePair& fadePair() const { return pair_; }
  std::uint8_t& fadeLevel() { return pair_.level; }
  float pictureCountdown() const { return pictureCountdown_; }
  void setPictureCountdown(float seconds) { pictureCountdown_ = seconds; }
  bool changePending() const { return changePending_; }
  bool pictureReady();
  const PictureImage& stagedCurrent() const { return stagedCurrent_; }
  const PictureImage& stagedNext() const { return stagedNext_; }

 private:
  // Where a search of the catalogue for a picture that shows begins: at the first pair's
  // first entry, after the index, or after an entry tried before.
  enum class From { Index, AfterIndex, AfterPath };
  struct Found {
    bool shown = false;
    bool stopped = false;  // cancelled or quitting: nothing more is tried
    std::string path;
    std::uint32_t generation = 0;  // the catalogue's folder generation the path came from
  };
  // Decodes into `target` the first entry that shows, trying at most `attempts` entries in
  // showing order; the catalogue is read afresh under sceneLock before each, as a folder
  // that changes may change it between them. Loader thread.
  Found loadFirstShowable(PictureImage& target, From from, const std::string& after,
                          std::size_t attempts);
  // A built-in picture into `target`, 109 and 110 by turns. Loader thread.
  void loadNextBuiltIn(PictureImage& target, const PicturePlacement& placement);
  // Puts the index on the picture found, unless the folder was chosen anew since.
  void pointIndexAt(const Found& found);
  PicturePlacement currentPlacement() const;
  // loadFirstPictures under loaderLock: the pictures released and the loader started.
  bool startFirstPair(int width, int height);
  void allocatePictures(int width, int height);
  void finishFirstPair();
  void install();
  void setReady(bool ready);
  void startLoader(void (PictureCycle::*run)());
  void loaderThread();
  void firstPairLoaderThread();
  void joinLoader();

  const settings::Settings& settings_;
  PictureCatalogue& catalogue_;
  Loader loader_;
  BuiltIns builtIns_;
  SceneLocks locks_;

  FadePair pair_;
  PictureImage stagedCurrent_, stagedNext_;
  float pictureCountdown_ = 0;
  bool changePending_ = false;
  bool pictureReady_ = true;       // guarded by readyLock
  bool firstPairPending_ = false;  // guarded by readyLock
  bool quitting_ = false;          // guarded by sceneLock
  std::atomic<bool> cancel_{false};
  // The size of the pictures, and where their placement stands: screens_ on the UI thread,
  // placement_ (taken from it and the settings when a loader starts) under sceneLock.
  int pictureWidth_ = 0, pictureHeight_ = 0;
  std::vector<PictureRect> screens_;
  PicturePlacement placement_;
  // The files the staged pictures came from and the one the fade starts from (empty: a
  // built-in one), under sceneLock.
  std::string stagedCurrentPath_, stagedNextPath_;
  std::string shownFromPath_;
  int nextBuiltIn_ = 109;       // the loader's, under loaderLock
  std::size_t firstIndex_ = 0;  // where the first pair begins, under sceneLock
  std::uint32_t firstGeneration_ = 0;  // and the folder it begins in
  bool waitForLoads_ = false;
  std::thread loaderThread_;  // the UI thread alone starts and joins it
};

// The pitch of the screen-size pictures: whole rows, rounded up to 64 bytes.
int picturePitchFor(int width);

}  // namespace marivelle::pictures
