#pragma once
// The parts of a frame the water changed, for the benchmarks of what goes to the screen: a
// share of the 64 x 16 tiles written, in round patches as moving water leaves them, merged
// into the rectangles the presenter hands over (at most as many as it does). Deterministic.

#include <cmath>
#include <cstdint>
#include <vector>

#include "water/calm_tiles.h"

namespace marivelle::bench {

inline std::vector<water::PixelRect> changedRects(int width, int height, int percent,
                                                  std::size_t kMaxRects = 128) {
  const water::TileGrid grid = water::TileGrid::of(width, height);
  water::OutputChanges changes;
  changes.reset(grid, percent >= 100);
  const int wanted = grid.count() * percent / 100;
  std::uint32_t random = 12345;
  const auto next = [&random](int below) {
    random = random * 1664525u + 1013904223u;
    return static_cast<int>((random >> 8) % static_cast<std::uint32_t>(below));
  };
  // Patches a sixth of the screen's height across, in tiles, until enough are written.
  const double radius = std::max(1.0, grid.rows / 6.0);
  while (percent > 0 && percent < 100 && changes.writtenCount() < wanted) {
    const int cx = next(grid.columns), cy = next(grid.rows);
    for (int r = 0; r < grid.rows; ++r)
      for (int c = 0; c < grid.columns; ++c) {
        // Tiles are four times as wide as they are high.
        const double dx = (c - cx) * 4.0, dy = r - cy;
        if (std::sqrt(dx * dx + dy * dy) <= radius && changes.writtenCount() < wanted)
          changes.rowOfTiles(r)[c] = 1;
      }
  }
  return changes.rectangles(kMaxRects);
}

}  // namespace marivelle::bench
