/*
 * Checks the records kept per tile of 64 x 16 pixels: which output tiles were written, and which
 * tiles of a field may hold something other than zero. changesOf turns a text mask into an
 * OutputChanges; rectangles then merges its tiles while keeping to a limit, and include adds the
 * tiles of a further frame. TileStates is fed pixel rectangles, which it clips to the field and
 * widens to whole tiles.
 */
#include "water/calm_tiles.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace marivelle::water {

// googletest finds this by argument-dependent lookup, which does not see into the unnamed
// namespace, so it stands outside it.
static void PrintTo(const PixelRect& r, std::ostream* out) {
  *out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

namespace {

// A mask of written tiles drawn as text, one line per tile row, '#' written.
OutputChanges changesOf(int width, int height, const std::vector<std::string>& mask) {
  OutputChanges changes;
  const TileGrid grid = TileGrid::of(width, height);
  changes.reset(grid, false);
  for (int r = 0; r < grid.rows; ++r)
    for (int c = 0; c < grid.columns; ++c) changes.rowOfTiles(r)[c] = mask.at(r).at(c) == '#';
  return changes;
}

TEST(OutputChanges, MergesTheWrittenTilesIntoFewRectangles) {
  struct Case {
    const char* what;
    int width, height;
    std::vector<std::string> mask;
    std::size_t limit;
    std::vector<PixelRect> expected;
  };
  // In the last two cases the runs exceed the limit of 2. The first way back is one span per row,
  // equal neighbours joined: 0..320 over rows 0 and 1, then 128..192, makes 2. The very last has
  // spans 0..320, 64..128 and 128..192, still 3, so one rectangle has to do.
  const Case cases[] = {
      {"nothing", 128, 32, {"..", ".."}, 32, {}},
      {"everything, the last tiles cut short",
       130,
       40,
       {"###", "###", "###"},
       32,
       {{0, 0, 130, 40}}},
      {"a run over rows that span the same columns",
       256,
       48,
       {".##.", ".##.", "#..."},
       32,
       {{64, 0, 192, 32}, {0, 32, 64, 48}}},
      {"two runs in a row, and a run that does not line up below",
       256,
       32,
       {"#.##", "###."},
       32,
       {{0, 0, 64, 16}, {128, 0, 256, 16}, {0, 16, 192, 32}}},
      {"too many runs: each row from its first tile to its last",
       320,
       48,
       {"#.#.#", "#.#.#", "..#.."},
       2,
       {{0, 0, 320, 32}, {128, 32, 192, 48}}},
      {"still too many: one rectangle around them all",
       320,
       48,
       {"#.#.#", ".#...", "..#.."},
       2,
       {{0, 0, 320, 48}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OutputChanges changes = changesOf(c.width, c.height, c.mask);
    EXPECT_EQ(changes.rectangles(c.limit), c.expected);
  }
}

TEST(OutputChanges, GatherTheTilesOfSeveralFrames) {
  OutputChanges shown = changesOf(192, 32, {"#..", "..."});
  shown.include(changesOf(192, 32, {"...", "..#"}));
  EXPECT_EQ(shown.rectangles(), (std::vector<PixelRect>{{0, 0, 64, 16}, {128, 16, 192, 32}}));
  shown.include(changesOf(100, 20, {"..", ".."}));
  EXPECT_TRUE(shown.all()) << "an image of another size is new everywhere";
  EXPECT_EQ(shown.grid(), TileGrid::of(100, 20));
  // With no tiles at all, all is false and none is true, though both would hold of an empty set.
  EXPECT_FALSE(changesOf(0, 0, {}).all());
  EXPECT_TRUE(changesOf(0, 0, {}).none());
}

TEST(TileStates, MarkTheTilesAWriteTouchesClippedToTheField) {
  TileStates tiles;
  tiles.reset(TileGrid::of(200, 40), true);  // 4 x 3 tiles, the last ones short
  ASSERT_FALSE(tiles.anyMaybeNonZero(0));
  tiles.markWritten(0, {63, 15, 65, 17});            // the corner of four tiles
  tiles.markWritten(0, {-5, 35, 1, 99});             // hanging over the bottom left
  // 250 / 64 is still column 3, so only the clip at width 200 keeps that tile unmarked.
  tiles.markWritten(0, {250, 0, 260, 10});           // wholly outside
  std::vector<std::uint8_t> expected = {1, 1, 0, 0,  //
                                        1, 1, 0, 0,  //
                                        1, 0, 0, 0};
  EXPECT_EQ(tiles.maybeNonZero[0], expected);
  EXPECT_FALSE(tiles.anyMaybeNonZero(1)) << "the other buffer is untouched";
  tiles.reset(TileGrid::of(200, 40), false);
  EXPECT_TRUE(tiles.anyMaybeNonZero(TileStates::kSmoothed)) << "a field nothing is known of";
  EXPECT_FALSE(tiles.outputAllCalm());
}

}  // namespace
}  // namespace marivelle::water
