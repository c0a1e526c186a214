#pragma once
// One frame of the water, in a fixed order: rain, picture change, propagation on four
// workers, the fade step, smoothing, refraction into the output image, the wave sources and
// their drops, and in desktop mode the overlay fill; then, in window mode, the drawing of
// the output image and the buttons into the device's back buffer. The driver holds the
// water's state; what later parts of the program add (pictures, buttons, the overlay, the
// cursor) it reaches through FrameHooks.

#include <array>
#include <cstdint>
#include <memory>

#include "pictures/picture_image.h"
#include "platform/gfx/device.h"
#include "settings/settings.h"
#include "water/height_field.h"
#include "water/random_source.h"
#include "water/refraction.h"
#include "water/wave_sources.h"
#include "water/worker_pool.h"

namespace marivelle::water {

class FrameHooks {
 public:
  virtual ~FrameHooks() = default;
  // The system's millisecond clock; only the buttons' timing uses it.
  virtual float millisecondClock() = 0;
  // The Option button's remaining show time: while above zero the arrow pointer shows.
  virtual float optionButtonShowTime() const { return 0; }
  virtual bool optionsSheetOpen() const { return false; }
  virtual void showArrowCursor() {}
  virtual void hideCursor() {}
  // The picture-change step: the countdown, the request of the next picture and the
  // install of a staged pair into the fade pictures.
  virtual void updatePictureChange(float /*elapsedSeconds*/) {}
  // Desktop mode's presentation of the output image.
  virtual void fillOverlay() {}
  virtual bool overlayFilled() const { return true; }
  // The Option, Desktop Mode and Exit buttons' update and drawing, in that order.
  virtual void updateButtons(float /*frameDelta*/) {}
};

// What the frame reads from the host each frame.
struct FrameContext {
  const settings::Settings& settings;
  bool paused = false;
  float elapsedTime = 0;  // seconds since the previous rendering step, from the frame clock
  bool preview = false;   // drawing into another program's window
  gfx::Device* device = nullptr;
};

class FrameDriver {
 public:
  explicit FrameDriver(FrameHooks& hooks) : hooks_(hooks) {}
  ~FrameDriver() { stopWorkerPool(); }
  FrameDriver(const FrameDriver&) = delete;
  FrameDriver& operator=(const FrameDriver&) = delete;

  // Per device: the row bands of every pass for a W x H back buffer.
  void computeBands(int width, int height);
  // The output image, a system-memory surface of the back buffer's size and format; made
  // once per device (kept when it exists).
  gfx::Status createOutputImage(gfx::Device& device, int width, int height, gfx::Format format);
  void releaseOutputImage() { outputImage_.reset(); }
  // Starts the sixteen workers on this driver's state (a running set is replaced).
  void startWorkers(const settings::Settings& settings);
  void stopWorkerPool() { workers_.stop(); }

  // One frame. Always succeeds.
  std::int32_t AdvanceFrame(const FrameContext& frame);
  // Window-mode drawing of the output image and the buttons. Always succeeds.
  std::int32_t DrawFrame(const FrameContext& frame);

  // The parts of a frame, in the order AdvanceFrame runs them.
  void propagate();
  void advanceFade(const settings::Settings& settings);
  void smooth();
  void refract(const settings::Settings& settings, bool blended);

  HeightField& heightField() { return field_; }
  const HeightField& heightField() const { return field_; }
  RandomSource& random() { return random_; }
  float& rainCountdown() { return rainCountdown_; }
  WaveSourceGroup* waveSources() { return waveSources_.get(); }
  void setWaveSources(std::unique_ptr<WaveSourceGroup> group) { waveSources_ = std::move(group); }
  pictures::PictureImage& fadeFrom() { return fadeFrom_; }
  pictures::PictureImage& fadeTo() { return fadeTo_; }
  const pictures::PictureImage& fadeFrom() const { return fadeFrom_; }
  const pictures::PictureImage& fadeTo() const { return fadeTo_; }
  std::uint8_t& fadeLevel() { return fadeLevel_; }
  const std::shared_ptr<gfx::Surface>& outputImage() const { return outputImage_; }
  float frameDelta() const { return frameDelta_; }
  const RowBands& bands() const { return bands_; }
  const RefractionBands& refractionBandRecords() const { return refractionBands_; }

 private:
  // The field, the pictures, the output image and the bands all of one size.
  bool buffersAgree(bool blended);

  FrameHooks& hooks_;
  HeightField field_;
  RowBands bands_{};
  RefractionBands refractionBands_{};
  RefractionSource refractionSource_;  // set before each refraction pass, read by its workers
  RandomSource random_;
  float rainCountdown_ = 0;
  std::unique_ptr<WaveSourceGroup> waveSources_;
  WorkerPool workers_;
  pictures::PictureImage fadeFrom_, fadeTo_;
  std::uint8_t fadeLevel_ = 0;
  std::shared_ptr<gfx::Surface> outputImage_;
  float frameDelta_ = 0;
  float lastTick_ = 0;
};

}  // namespace marivelle::water
