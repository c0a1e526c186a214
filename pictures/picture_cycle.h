#pragma once
// The change cycle: every `pictureChangeInterval` seconds the next picture is installed and
// faded in over 255 frames. The next picture is decoded ahead on a loader thread at idle
// priority into a pair of staging pictures, in which the picture shown last becomes the one
// to fade from; the frame thread copies the pair into the fade pictures between frames.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>

#include "pictures/catalogue.h"
#include "pictures/picture_image.h"
#include "platform/gfx/device.h"
#include "settings/settings.h"
#include "water/frame_driver.h"
#include "water/scene_locks.h"

namespace marivelle::pictures {

// A picture file, or the bytes of a built-in one when `path` is empty.
struct PictureSource {
  std::string path;
  std::span<const std::uint8_t> bytes;
};

class PictureCycle {
 public:
  // Decodes the source and stretches it into the target, which already has the screen's
  // size and pitch. False when the source could not be shown (the target then holds
  // whatever the loader chose to show in its place).
  using Loader = std::function<bool(const PictureSource& source, PictureImage& target)>;
  // The bytes of built-in picture 109 or 110.
  using BuiltIns = std::function<std::span<const std::uint8_t>(int resourceId)>;

  PictureCycle(const settings::Settings& settings, PictureCatalogue& catalogue,
               water::SceneLocks& locks, water::FrameDriver& driver, Loader loader,
               BuiltIns builtIns);
  // Waits for a running loader.
  ~PictureCycle();
  PictureCycle(const PictureCycle&) = delete;
  PictureCycle& operator=(const PictureCycle&) = delete;

  // At every creation of the device objects: the pair at the catalogue's index into the
  // fade and staging pictures, the output image and a flat height field, all of the back
  // buffer's size. False, doing nothing, when the catalogue is empty. Waits for a running
  // loader first, so a re-creation never overlaps one; never call it holding sceneLock.
  bool loadFirstPictures(gfx::Device& device, const gfx::SurfaceDesc& backBuffer);
  // The same with the built-in pictures 109 and 110; the index is left alone.
  void loadBuiltInPictures(gfx::Device& device, const gfx::SurfaceDesc& backBuffer);
  // Frees the four pictures and the height field: after any running loader has ended, or
  // at once when quitting is set (the shutdown, which holds sceneLock).
  void releasePictures();

  void resetCountdown();
  // The change step of a frame (only while picture change is on and not paused).
  void updatePictureChange(float elapsedSeconds);
  void requestNextPicture();

  // No loader starts or runs after this; the caller holds sceneLock.
  void setQuitting() { quitting_ = true; }
  bool quitting() const { return quitting_; }
  // Returns once no loader runs any more. Never call it holding sceneLock.
  void waitForLoader();

  // A deterministic caller (the headless renderer, tests) has every request's picture
  // loaded before the request returns, so the frame of an install depends only on inputs.
  void setWaitForLoads(bool wait) { waitForLoads_ = wait; }

  float pictureCountdown() const { return pictureCountdown_; }
  void setPictureCountdown(float seconds) { pictureCountdown_ = seconds; }
  bool changePending() const { return changePending_; }
  bool pictureReady();
  const PictureImage& stagedCurrent() const { return stagedCurrent_; }
  const PictureImage& stagedNext() const { return stagedNext_; }

 private:
  void allocatePictures(const gfx::SurfaceDesc& backBuffer);
  void finishFirstPair(gfx::Device& device, const gfx::SurfaceDesc& backBuffer);
  void install();
  void setReady(bool ready);
  void loaderThread();
  void joinLoader();

  const settings::Settings& settings_;
  PictureCatalogue& catalogue_;
  water::SceneLocks& locks_;
  water::FrameDriver& driver_;
  Loader loader_;
  BuiltIns builtIns_;

  PictureImage stagedCurrent_, stagedNext_;
  float pictureCountdown_ = 0;
  bool changePending_ = false;
  bool pictureReady_ = true;  // guarded by readyLock
  bool quitting_ = false;     // guarded by sceneLock
  bool waitForLoads_ = false;
  std::thread loaderThread_;  // the UI thread alone starts and joins it
};

// The pitch of the screen-size pictures: whole rows, rounded up to 64 bytes.
int picturePitchFor(int width);

}  // namespace marivelle::pictures
