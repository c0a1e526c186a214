#pragma once
// Where the water moves. Most of the surface is calm most of the time: a cell whose
// heights are zero in both buffers, as are the cells its stencil reads, comes out of the
// propagation zero again, so it needs no computing; and a pixel whose heights are all zero
// shows the picture at its own place, which the output already holds when it was written
// so and the picture has not changed since. The engine cuts the surface into tiles and
// keeps, for each, what it knows of this, so that a frame costs what the moving water
// costs. Everything kept here errs one way only: a tile taken for calm is calm.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernels/water_kernels.h"
#include "water/height_field.h"

namespace marivelle::water {

// A rectangle of output pixels, right and bottom exclusive.
struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The surface cut into tiles of 64 columns by 16 rows, the last ones in each direction
// cut short by the edge. 64 columns are the chunk the span kernels report on, four steps
// of the widest refraction, and whole cache lines of every buffer; 16 rows are what the
// joined pass propagates before it refracts them, so that a tile row of heights is still
// in the core's cache when it is read again. The passes' parts are whole tile rows, so a
// tile is only ever written by one thread.
struct TileGrid {
  static constexpr int kTileWidth = kernels::kChunkColumns;
  static constexpr int kTileHeight = 16;

  int width = 0, height = 0;  // cells
  int columns = 0, rows = 0;  // tiles

  static TileGrid of(int width, int height) {
    return {width, height, (width + kTileWidth - 1) / kTileWidth,
            (height + kTileHeight - 1) / kTileHeight};
  }
  int count() const { return columns * rows; }
  int index(int column, int row) const { return row * columns + column; }
  int firstColumn(int column) const { return column * kTileWidth; }
  int columnEnd(int column) const { return std::min(firstColumn(column) + kTileWidth, width); }
  int firstRow(int row) const { return row * kTileHeight; }
  int rowEnd(int row) const { return std::min(firstRow(row) + kTileHeight, height); }
  friend bool operator==(const TileGrid&, const TileGrid&) = default;
};

// What a frame's refraction wrote of the output image, tile by tile. A tile not written
// holds what it held after the frame before; a tile written may hold the same bytes again.
class OutputChanges {
 public:
  const TileGrid& grid() const { return grid_; }
  bool written(int column, int row) const {
    return tiles_[static_cast<std::size_t>(grid_.index(column, row))] != 0;
  }
  // Nothing written, or every tile (of a grid that has any).
  bool none() const { return std::find(tiles_.begin(), tiles_.end(), 1) == tiles_.end(); }
  bool all() const {
    return !tiles_.empty() && std::find(tiles_.begin(), tiles_.end(), 0) == tiles_.end();
  }
  int writtenCount() const { return static_cast<int>(std::count(tiles_.begin(), tiles_.end(), 1)); }

  // The written tiles as pixel rectangles inside the image, every written pixel in exactly
  // one of them: the runs of each tile row, a run joined with the one below it when they
  // span the same columns. When that gives more than `limit`, each tile row's written
  // tiles are taken as one run from the first to the last (joined the same way), and when
  // that is still too many, one rectangle around them all: the rectangles may then also
  // cover tiles that were not written. None when nothing was written.
  std::vector<PixelRect> rectangles(std::size_t limit = 32) const;

  // Adds the tiles another frame wrote, for a presenter that shows several frames' changes
  // at once; changes of another grid (the output's size changed) count as every tile.
  void include(const OutputChanges& other);

  // --- for the engine ---
  void reset(const TileGrid& grid, bool written);
  std::uint8_t* rowOfTiles(int row) {
    return tiles_.data() + static_cast<std::ptrdiff_t>(row) * grid_.columns;
  }

 private:
  TileGrid grid_;
  std::vector<std::uint8_t> tiles_;
};

// What the engine knows of each tile. For each height buffer (the two allocations of the
// field, then the smoothed heights): 0 where every cell of the tile is zero, 1 where one
// may not be. For the output: 1 where it shows the picture at its own place, unrefracted,
// as it was when last written.
struct TileStates {
  static constexpr int kSmoothed = 2;

  TileGrid grid;
  std::uint64_t fieldAllocation = 0;  // the field's allocation the flags describe
  bool valid = false;
  std::array<std::vector<std::uint8_t>, 3> maybeNonZero;
  std::vector<std::uint8_t> outputCalm;
  // The joined pass decides the rows of a tile but its last in one go, and the last row once
  // the tile row below has its new heights: whether each part read nothing but zeros.
  std::vector<std::uint8_t> calmAboveLastRow, calmLastRow;
  // The tiles the refraction of whole tile rows writes this frame.
  std::vector<std::uint8_t> toRefract;
  // 1 where the output holds what the refraction gives from the heights in the field's
  // buffer `followedBuffer` (-1: none): the joined pass refracts the new heights and leaves
  // the old ones beside them, so the next one knows where a sample comes from the same place
  // as before and the output needs no writing.
  std::vector<std::uint8_t> outputFollows;
  int followedBuffer = -1;
  // 1 where most samples moved when the tile was last refreshed: comparing them costs more
  // than it saves, so the tile is refracted whole, and looked at again now and then.
  std::vector<std::uint8_t> busy;

  // A field of `grid` that is all zero when `flat`, else one nothing is known of; in both
  // cases the output is taken to hold nothing in particular.
  void reset(const TileGrid& grid, bool flat);
  void forgetOutput() {
    std::fill(outputCalm.begin(), outputCalm.end(), 0);
    forgetFollowing();
  }
  void forgetFollowing() { followedBuffer = -1; }
  // Cells of a buffer written (clipped to the field): the tiles they touch may hold
  // anything now, and the output no longer follows the heights there, nor in the pixels
  // left of them and above them, whose refraction reads them too.
  void markWritten(int buffer, const CellRect& cells);
  std::uint8_t* flags(int buffer) { return maybeNonZero[static_cast<std::size_t>(buffer)].data(); }
  bool anyMaybeNonZero(int buffer) const;
  bool outputAllCalm() const;
};

// Calls run(first, end) for each run of consecutive tiles c in [0, columns) for which
// wanted(c) holds.
template <class Wanted, class Run>
void forEachRun(int columns, Wanted&& wanted, Run&& run) {
  for (int c = 0; c < columns;) {
    if (!wanted(c)) {
      ++c;
      continue;
    }
    int end = c + 1;
    while (end < columns && wanted(end)) ++end;
    run(c, end);
    c = end;
  }
}

}  // namespace marivelle::water
