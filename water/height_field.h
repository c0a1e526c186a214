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
#include <vector>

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

// A rectangle of cells, right and bottom exclusive.
struct CellRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const CellRect&, const CellRect&) = default;
};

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

  // Writing through these (other than by the engine's passes) is noted below, or an engine
  // that keeps track of its calm tiles would miss the change.
  std::int32_t* heights() { return heights_; }
  const std::int32_t* heights() const { return heights_; }
  std::int32_t* priorHeights() { return prior_; }
  const std::int32_t* priorHeights() const { return prior_; }
  std::int32_t* smoothedHeights() { return smoothed_.get(); }
  const std::int32_t* smoothedHeights() const { return smoothed_.get(); }
  std::span<std::int32_t> heightsSpan() { return {heights_, cellCount()}; }

  // One propagation step over a band's rows into priorHeights, damped by `attenuation`
  // (read afresh at every call, so a changed setting acts at the next step). Bands are
  // independent and may run on different threads at once. These passes over whole bands
  // are the field's own, for a field without an engine; the engine runs its passes itself.
  void propagateBand(const RowBand& band, int attenuation);
  // Makes the field just computed the newest one.
  void swap();
  // The smoothed copy of the newest heights over a band's rows.
  void smoothBand(const RowBand& band);

  // --- what the engine's bookkeeping of calm tiles learns of the field ---
  // Which of the two allocations `heights` and `priorHeights` are (0 or 1): what is known
  // of a buffer follows it through the swaps.
  int heightsBuffer() const { return heights_ == first_.get() ? 0 : 1; }
  int priorBuffer() const { return 1 - heightsBuffer(); }
  // Counts the allocations: a new count is a new, flat field.
  std::uint64_t allocationCount() const { return allocations_; }
  // Adds a drop to the newest heights (see stampDrop) and notes the cells it changed.
  void addDrop(int x, int y, int radius, int intensity);
  // Anything but the engine's passes that writes heights() or priorHeights() says where,
  // so that the engine never takes a tile it wrote for calm.
  void noteHeightsWritten(const CellRect& cells) { noteWritten(heightsBuffer(), cells); }
  void notePriorWritten(const CellRect& cells) { noteWritten(priorBuffer(), cells); }
  struct NotedWrite {
    int buffer;  // as heightsBuffer() gives it
    CellRect cells;
  };
  // The writes noted since the last call, in order (taken into `into`, which is cleared
  // first); none are left noted.
  void takeNotedWrites(std::vector<NotedWrite>& into);

 private:
  struct FreeDeleter {
    void operator()(std::int32_t* p) const { std::free(p); }
  };
  using Buffer = std::unique_ptr<std::int32_t[], FreeDeleter>;
  RowBand clampBand(const RowBand& band) const;
  void noteWritten(int buffer, const CellRect& cells);

  int width_ = 0;
  int height_ = 0;
  Buffer first_, second_, smoothed_;
  std::int32_t* heights_ = nullptr;
  std::int32_t* prior_ = nullptr;
  std::uint64_t allocations_ = 0;
  // Past this many writes noted and not taken, both buffers are noted as written whole.
  static constexpr std::size_t kMaxNotedWrites = 4096;
  std::vector<NotedWrite> noted_;
  bool notedWhole_ = false;
};

}  // namespace marivelle::water
