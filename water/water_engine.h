#pragma once
// The water: the height field with its propagation and smoothing, rain, the wave sources,
// and the refraction of the pictures into the output image, with the threads that run the
// heavy passes. It offers a frame's steps; the application runs them in the frame's order
// and hands it the pictures to sample and the memory to refract into.

#include <cstdint>
#include <memory>

#include "settings/settings.h"
#include "water/height_field.h"
#include "water/random_source.h"
#include "water/refraction.h"
#include "water/wave_sources.h"
#include "water/worker_pool.h"

namespace marivelle::water {

class WaterEngine {
 public:
  explicit WaterEngine(int threads = WorkerPool::defaultThreadCount()) : pool_(threads) {}
  WaterEngine(const WaterEngine&) = delete;
  WaterEngine& operator=(const WaterEngine&) = delete;

  // Per device: the row bands of every pass for a W x H back buffer.
  void computeBands(int width, int height);
  // A flat field of the given size (see HeightField::allocate).
  bool allocateField(int width, int height) { return field_.allocate(width, height); }
  void releaseField() { field_.release(); }
  void stopWorkers() { pool_.stop(); }

  // --- the steps of a frame, in the order the frame runs them ---
  // One frame of rain.
  void rain(float elapsedSeconds, const settings::Settings& settings);
  // The propagation step (and the swap that makes its result the newest field), then the
  // smoothing pass when it is on, then the refraction of `pictures` into `output`. Without
  // smoothing each band is propagated and refracted in one go, a few rows at a time, while
  // its new heights are still in cache; the bytes are those of the three steps run apart.
  // The refraction is skipped (the output keeps its image) when the output is null or the
  // sizes disagree; the water moves on regardless.
  void advanceWater(const settings::Settings& settings, const RefractionPictures& pictures,
                    const OutputRows& output);
  // The wave sources' movement, then their drops when waves are on.
  void moveWaveSources(float elapsedSeconds, const settings::Settings& settings);

  // The steps apart, as advanceWater runs them when it cannot join them.
  void propagate(int attenuation);
  void smooth();
  void refract(const settings::Settings& settings, const RefractionPictures& pictures,
               const OutputRows& output);
  // The cross-fade of a pair at a level into `mixed` (all of the pictures' rows), on the
  // pool: the picture the mixed refraction samples.
  void mixPictures(const RefractionPictures& pair, std::uint8_t* mixed);

  HeightField& heightField() { return field_; }
  const HeightField& heightField() const { return field_; }
  RandomSource& random() { return random_; }
  float& rainCountdown() { return rainCountdown_; }
  WaveSourceGroup* waveSources() { return waveSources_.get(); }
  void setWaveSources(std::unique_ptr<WaveSourceGroup> group) { waveSources_ = std::move(group); }
  const RowBands& bands() const { return bands_; }
  const RefractionBands& refractionBandRecords() const { return refractionBands_; }
  WorkerPool& pool() { return pool_; }

 private:
  // The source of this frame's refraction, or false when the buffers do not agree.
  bool refractionSource(const settings::Settings& settings, const RefractionPictures& pictures,
                        const OutputRows& output, RefractionSource* source);
  void keepBandsToField();
  int partsPerPass() const;
  void propagateAndRefract(int attenuation, const RefractionSource& source);

  HeightField field_;
  RowBands bands_{};
  RefractionBands refractionBands_{};
  RandomSource random_;
  float rainCountdown_ = 0;
  std::unique_ptr<WaveSourceGroup> waveSources_;
  WorkerPool pool_;
};

}  // namespace marivelle::water
