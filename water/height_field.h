#pragma once
// The water surface: one signed 32-bit height per screen pixel, advanced one step of a
// two-buffer wave equation per frame. `heights` is always the newest field and drops are
// stamped into it; `priorHeights` is one step older and is overwritten by the step, after
// which the two exchange roles.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

namespace marivelle::water {

// A worker's share of the rows of a pass.
struct RowBand {
  int firstRow = 0;
  int rowCount = 0;
  friend bool operator==(const RowBand&, const RowBand&) = default;
};
using RowBands = std::array<RowBand, 4>;

// The four bands of the propagation and smoothing passes: rows 1 .. H - 2 split at H / 4;
// rows 0 and H - 1 are never updated.
RowBands propagationBands(int height);

inline constexpr int kMinFieldSide = 8;
inline constexpr int kMaxFieldSide = 32768;
inline constexpr std::int64_t kMaxFieldCells = std::int64_t{1} << 28;

class HeightField {
 public:
  // Three zero-filled W x H buffers. Any earlier buffers are freed first. Returns false
  // (and leaves the field released) for a size outside the limits or when memory runs out.
  bool allocate(int width, int height);
  void release();
  bool isAllocated() const { return heights_ != nullptr; }

  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t cellCount() const { return static_cast<std::size_t>(width_) * height_; }

  std::int32_t* heights() { return heights_; }
  const std::int32_t* heights() const { return heights_; }
  std::int32_t* priorHeights() { return prior_; }
  const std::int32_t* priorHeights() const { return prior_; }
  std::int32_t* smoothedHeights() { return smoothed_.get(); }
  const std::int32_t* smoothedHeights() const { return smoothed_.get(); }
  std::span<std::int32_t> heightsSpan() { return {heights_, cellCount()}; }

  // One propagation step over a band's rows into priorHeights, damped by `attenuation`
  // (read afresh at every call, so a changed setting acts at the next step). Bands are
  // independent and may run on different threads at once.
  void propagateBand(const RowBand& band, int attenuation);
  // Makes the field just computed the newest one.
  void swap();
  // The smoothed copy of the newest heights over a band's rows.
  void smoothBand(const RowBand& band);

 private:
  struct FreeDeleter {
    void operator()(std::int32_t* p) const { std::free(p); }
  };
  using Buffer = std::unique_ptr<std::int32_t[], FreeDeleter>;
  RowBand clampBand(const RowBand& band) const;

  int width_ = 0;
  int height_ = 0;
  Buffer first_, second_, smoothed_;
  std::int32_t* heights_ = nullptr;
  std::int32_t* prior_ = nullptr;
};

}  // namespace marivelle::water
