/*
 * Keeps the per-tile flags of the water and turns the written ones into pixel rectangles.
 * OutputChanges holds one byte per output tile, and its rectangles are built in tile units,
 * coarsened if too many, and converted to pixels last. TileStates holds what is known of the
 * heights and the output; a reset must size its vectors before cells are marked or flags asked
 * for.
 */
#include "water/calm_tiles.h"

#include <cstring>

namespace marivelle::water {
namespace {

// A rectangle of tiles, right and bottom exclusive.
struct TileRect {
  int left, top, right, bottom;
};

// Runs of written tiles, each joined with the run right below it when the two span the
// same columns. `rowRun` gives the runs of one tile row.
template <class RowRuns>
std::vector<TileRect> joinedRuns(const TileGrid& grid, RowRuns&& rowRuns) {
  std::vector<TileRect> rects;
  for (int r = 0; r < grid.rows; ++r) {
    rowRuns(r, [&](int first, int end) {
      // Only a rectangle ending at row r can grow. Columns 2 to 5 in rows 0 and 1 become {2, 0, 5,
      // 2}; a run 2 to 6 in row 2 then starts a new one.
      for (TileRect& open : rects) {
        if (open.bottom == r && open.left == first && open.right == end) {
          open.bottom = r + 1;
          return;
        }
      }
      rects.push_back({first, r, end, r + 1});
    });
  }
  return rects;
}

}  // namespace

void OutputChanges::reset(const TileGrid& grid, bool written) {
  grid_ = grid;
  tiles_.assign(static_cast<std::size_t>(grid.count()), written ? 1 : 0);
}

void OutputChanges::include(const OutputChanges& other) {
  // Flags of different grids do not line up, so this takes over the other grid with every tile
  // written.
  if (other.grid_ != grid_) return reset(other.grid_, true);
  for (std::size_t i = 0; i < tiles_.size(); ++i) tiles_[i] |= other.tiles_[i];
}

std::vector<PixelRect> OutputChanges::rectangles(std::size_t limit) const {
  const auto tileRuns = [this](int r, auto&& run) {
    forEachRun(
        grid_.columns, [&](int c) { return written(c, r); }, run);
  };
  std::vector<TileRect> rects = joinedRuns(grid_, tileRuns);
  if (rects.size() > limit) {
    // One run per row, gaps included: written tiles 3 and 9 give the run 3 to 10, end exclusive.
    rects = joinedRuns(grid_, [this](int r, auto&& run) {
      int first = -1, last = -1;
      for (int c = 0; c < grid_.columns; ++c) {
        if (!written(c, r)) continue;
        if (first < 0) first = c;
        last = c;
      }
      if (first >= 0) run(first, last + 1);
    });
  }
  if (rects.size() > limit && !rects.empty()) {
    TileRect around = rects.front();
    for (const TileRect& t : rects) {
      around.left = std::min(around.left, t.left);
      around.top = std::min(around.top, t.top);
      around.right = std::max(around.right, t.right);
      around.bottom = std::max(around.bottom, t.bottom);
    }
    rects.assign(1, around);
  }
  std::vector<PixelRect> pixels;
  pixels.reserve(rects.size());
  // The last tile inside is right - 1 or bottom - 1, and its end is cut at the edge: with 20 rows,
  // tile row 1 ends at 20, not 32.
  for (const TileRect& t : rects)
    pixels.push_back({grid_.firstColumn(t.left), grid_.firstRow(t.top),
                      grid_.columnEnd(t.right - 1), grid_.rowEnd(t.bottom - 1)});
  return pixels;
}

void TileStates::reset(const TileGrid& g, bool flat) {
  grid = g;
  const auto n = static_cast<std::size_t>(g.count());
  // Unknown heights count as non-zero, which costs computing but never skips moving water.
  for (auto& buffer : maybeNonZero) buffer.assign(n, flat ? 0 : 1);
  outputCalm.assign(n, 0);
  calmAboveLastRow.assign(n, 0);
  calmLastRow.assign(n, 0);
  toRefract.assign(n, 0);
  outputFollows.assign(n, 0);
  busy.assign(n, 0);
  followedBuffer = -1;
  valid = true;
}

void TileStates::markWritten(int buffer, const CellRect& cells) {
  const int left = std::max(cells.left, 0), top = std::max(cells.top, 0);
  const int right = std::min(cells.right, grid.width), bottom = std::min(cells.bottom, grid.height);
  // Must precede the divisions: for a rectangle ending at row 0, (0 - 1) / 16 truncates to 0 and
  // would mark tile row 0.
  if (left >= right || top >= bottom) return;
  std::uint8_t* f = flags(buffer);
  for (int r = top / TileGrid::kTileHeight; r <= (bottom - 1) / TileGrid::kTileHeight; ++r)
    for (int c = left / TileGrid::kTileWidth; c <= (right - 1) / TileGrid::kTileWidth; ++c)
      f[grid.index(c, r)] = 1;
  // One cell further left and up: a write starting at column 64 also clears tile column 0, through
  // column 63.
  const int readLeft = std::max(left - 1, 0), readTop = std::max(top - 1, 0);
  for (int r = readTop / TileGrid::kTileHeight; r <= (bottom - 1) / TileGrid::kTileHeight; ++r)
    for (int c = readLeft / TileGrid::kTileWidth; c <= (right - 1) / TileGrid::kTileWidth; ++c)
      outputFollows[static_cast<std::size_t>(grid.index(c, r))] = 0;
}

bool TileStates::anyMaybeNonZero(int buffer) const {
  const auto& f = maybeNonZero[static_cast<std::size_t>(buffer)];
  // Searches for the byte 1 exactly, so flags may hold only 0 or 1.
  return !f.empty() && std::memchr(f.data(), 1, f.size()) != nullptr;
}

bool TileStates::outputAllCalm() const {
  return outputCalm.empty() || std::memchr(outputCalm.data(), 0, outputCalm.size()) == nullptr;
}

}  // namespace marivelle::water
