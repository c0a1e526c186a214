#pragma once
// The water: the height field with its propagation and smoothing, rain, the wave sources,
// and the refraction of the pictures into the output image, with the threads that run the
// heavy passes. It offers a frame's steps; the application runs them in the frame's order
// and hands it the pictures to sample and the memory to refract into.
//
// Work only where the water moves: the engine keeps, per tile of the surface (calm_tiles.h),
// whether its heights are all zero, and skips the tiles where a pass would only write the
// zeros, or the unmoved picture, that are already there. The frames are the same bytes as
// those of the passes run over every cell, at any thread count and on every instruction
// set. What it skips rests on two promises of its callers:
//   - every write into the heights outside the engine's passes is noted with the field
//     (HeightField::addDrop, noteHeightsWritten, notePriorWritten), and
//   - the output still holds what the engine wrote there when its next refraction comes:
//     whoever writes it and does not put back what was there (the back buffer's view puts
//     back what the buttons are drawn over), or makes a new one, calls invalidateOutput()
//     (a new address or pitch is noticed without). Pictures whose bytes change in place
//     come with a new `serial`.
// Each refraction then says which tiles of the output it wrote (outputChanges()), so that
// a presenter can put only those on the screen; one that skips frames gathers the changes
// of those it did not show (OutputChanges::include).

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "settings/settings.h"
#include "water/calm_tiles.h"
#include "water/height_field.h"
#include "water/random_source.h"
#include "water/refraction.h"
#include "water/step_threads.h"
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
  // The wall time advanceWater may take, in seconds: it runs on as few of the pool's threads
  // as keep it within that (see step_threads.h). 0, the default: on all of them.
  void setStepBudget(double seconds);
  // The wave sources' movement, then their drops when waves are on.
  void moveWaveSources(float elapsedSeconds, const settings::Settings& settings);

  // The steps apart, as advanceWater runs them when it cannot join them.
  void propagate(int attenuation);
  void smooth();
  void refract(const settings::Settings& settings, const RefractionPictures& pictures,
               const OutputRows& output);
  // The cross-fade of a pair at a level into `mixed` (all of the pictures' rows), on the
  // pool: the picture the mixed refraction samples. The next refraction writes every tile.
  void mixPictures(const RefractionPictures& pair, std::uint8_t* mixed);

  // --- the calm tiles ---
  // On (the default), the passes skip the calm tiles; off, every frame computes every cell
  // and every pixel, as a reference for the bytes and the benchmarks. Turned on again, the
  // engine starts knowing nothing and learns the field over the next frame.
  void setSkipCalmTiles(bool skip);
  bool skipsCalmTiles() const { return skipCalm_; }
  // The output no longer holds what the engine last wrote there (something was drawn into
  // it and not put back, or it is a new image): the next refraction writes every tile.
  void invalidateOutput() { outputKnown_ = false; }
  // What the last refraction wrote of the output, tile by tile (TileGrid of the field's
  // size): every tile with the bookkeeping off or when nothing was known of the output,
  // none when the refraction was skipped (no output, sizes that disagree). A presenter
  // puts these rectangles on the screen and leaves the rest as the last frame showed it.
  const OutputChanges& outputChanges() const { return changes_; }
  // How many tiles the passes of the last frame computed, for the benchmarks.
  struct TileCounts {
    int propagated = 0, smoothed = 0, refracted = 0;
  };
  const TileCounts& tileCounts() const { return counts_; }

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
  void advanceWaterNow(const settings::Settings& settings, const RefractionPictures& pictures,
                       const OutputRows& output);
  int partsPerPass() const;
  void propagateAndRefract(int attenuation, const RefractionSource& source);

  // The same passes over the tiles that are not calm (see calm_tiles.h).
  bool trackTiles();
  void followOutput(const RefractionSource& source);
  int tileParts() const;
  void propagateTiles(int attenuation);
  void smoothTiles();
  void refractTiles(const RefractionSource& source, int sourceBuffer);
  void propagateAndRefractTiles(int attenuation, const RefractionSource& source);
  // One tile row of the propagation into the prior buffer.
  void propagateTileRow(int row, int attenuation);
  // Rows [first, end) of the tiles of one tile row that `wanted` picks, refracted in runs.
  template <class Wanted>
  int refractTileRuns(const RefractionSource& source, int row, int firstRow, int rowEnd,
                      Wanted&& wanted);
  // The joined pass's refraction of the last row of tile row `row`, once the row below has
  // its new heights.
  template <class RefractPart>
  void refractLastRowOfTiles(int row, RefractPart&& refractPart);

  HeightField field_;
  RowBands bands_{};
  RefractionBands refractionBands_{};
  RandomSource random_;
  float rainCountdown_ = 0;
  std::unique_ptr<WaveSourceGroup> waveSources_;

  bool skipCalm_ = true;
  TileStates tiles_;
  // The joined passes so far; a busy tile is refreshed again every kBusyRecheckPasses.
  static constexpr std::uint32_t kBusyRecheckPasses = 8;
  std::uint32_t joinedPasses_ = 0;
  double stepBudget_ = 0;
  StepThreads stepThreads_;
  std::vector<HeightField::NotedWrite> noted_;
  // What the output held when the tiles' outputCalm was last right about it.
  struct OutputKey {
    RefractionPictures::Variant variant{};
    const std::uint8_t *from = nullptr, *to = nullptr;
    int width = 0, height = 0, pitch = 0;
    std::uint8_t fadeLevel = 0;
    std::uint64_t serial = 0;
    const std::uint8_t* bits = nullptr;
    int outputPitch = 0;
    friend bool operator==(const OutputKey&, const OutputKey&) = default;
  };
  OutputKey outputKey_;
  bool outputKnown_ = false;
  OutputChanges changes_;
  TileCounts counts_;
  std::atomic<int> propagatedTiles_{0}, smoothedTiles_{0}, refractedTiles_{0};

  WorkerPool pool_;
};

}  // namespace marivelle::water
