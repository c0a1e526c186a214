/*
 * Checks the integer wave arithmetic of HeightField, the cells each pass may write, and its record
 * of writes. A propagation pass reads the newest heights and overwrites the prior ones, so a new
 * wave is found in priorHeights() after the bands alone, and in heights() once swap() has run.
 * Smoothing reads the newest heights and fills a third buffer without a swap. Expected values are
 * worked out by hand from the shifts, so a change of rounding shows up as well as a wrong
 * neighbour.
 */
#include "water/height_field.h"

#include <gtest/gtest.h>

#include <vector>

namespace marivelle::water {
namespace {

void step(HeightField& field, int attenuation) {
  for (const RowBand& band : propagationBands(field.height())) field.propagateBand(band, attenuation);
  // The swap has to wait for the last band: done earlier, the remaining bands would read a partly
  // updated buffer as the newest field.
  field.swap();
}

// Rows lie end to end without padding, so the width is the stride. The buffer is passed in rather
// than taken from the field, which lets a test follow one buffer across swaps. There is no bounds
// check.
std::int32_t& at(std::int32_t* buffer, const HeightField& f, int x, int y) {
  return buffer[static_cast<std::size_t>(y) * f.width() + x];
}

TEST(PropagationBands, SplitRowsOneToHMinusTwoAtQuarters) {
  struct Case {
    int height;
    RowBands bands;
  };
  // With q = H / 4 rounded down, the bands start at rows 1, q, 2q and 3q, and the last one takes
  // the remainder. For 11 rows q is 2, so the last band covers rows 6 to 9.
  const Case cases[] = {
      {8, {{{1, 1}, {2, 2}, {4, 2}, {6, 1}}}},
      {9, {{{1, 1}, {2, 2}, {4, 2}, {6, 2}}}},
      {11, {{{1, 1}, {2, 2}, {4, 2}, {6, 4}}}},
      {1080, {{{1, 269}, {270, 270}, {540, 270}, {810, 269}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    EXPECT_EQ(propagationBands(c.height), c.bands);
    const RowBands& b = c.bands;
    EXPECT_EQ(b[3].firstRow + b[3].rowCount, c.height - 1) << "the last band ends at H - 2";
  }
}

TEST(HeightField, AllocatesThreeFlatBuffersAndRefusesImpossibleSizes) {
  HeightField field;
  ASSERT_TRUE(field.allocate(16, 9));
  EXPECT_EQ(field.width(), 16);
  EXPECT_EQ(field.height(), 9);
  // ASSERT stops at the first wrong cell instead of reporting every one.
  for (std::size_t i = 0; i < field.cellCount(); ++i) {
    ASSERT_EQ(field.heights()[i], 0);
    ASSERT_EQ(field.priorHeights()[i], 0);
    ASSERT_EQ(field.smoothedHeights()[i], 0);
  }
  EXPECT_NE(field.heights(), field.priorHeights());

  // Both sides need at least 8 cells. The first refusal also shows that a failed allocate() gives
  // up the 16 x 9 field held until then.
  for (auto [w, h] : {std::pair{7, 8}, {8, 7}, {0, 0}, {-8, 8}, {40000, 8}, {30000, 30000}}) {
    EXPECT_FALSE(field.allocate(w, h)) << w << "x" << h;
    EXPECT_FALSE(field.isAllocated());
  }
  field.release();  // harmless when already released
  // Without buffers both passes have to return before touching memory.
  field.propagateBand({1, 1}, 12);
  field.smoothBand({1, 1});
}

TEST(HeightField, SwapExchangesReferencesWithoutCopying) {
  HeightField field;
  ASSERT_TRUE(field.allocate(8, 8));
  // Addresses are compared because the contents are all zero and would match either way.
  std::int32_t* newest = field.heights();
  std::int32_t* older = field.priorHeights();
  field.swap();
  EXPECT_EQ(field.heights(), older);
  EXPECT_EQ(field.priorHeights(), newest);
}

TEST(HeightField, SingleSpikeSpreadsToItsFourNeighbours) {
  struct Case {
    int attenuation;
    std::int32_t neighbour;
  };
  // f = 1024 >> 1 = 512 at each neighbour, damped by 512 >> (17 - attenuation).
  const Case cases[] = {{12, 496}, {1, 512}, {16, 256}, {17, 0}, {18, 512}, {40, 512}};
  // Above 17 the shift count goes negative and must act as a shift of 32 or more. The 40 catches a
  // count cut to five bits: -23 would become 9, and 512 - (512 >> 9) is 511, not 512.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attenuation);
    HeightField field;
    ASSERT_TRUE(field.allocate(16, 16));
    at(field.heights(), field, 6, 6) = 1024;
    step(field, c.attenuation);
    EXPECT_EQ(at(field.heights(), field, 5, 6), c.neighbour);
    EXPECT_EQ(at(field.heights(), field, 7, 6), c.neighbour);
    EXPECT_EQ(at(field.heights(), field, 6, 5), c.neighbour);
    EXPECT_EQ(at(field.heights(), field, 6, 7), c.neighbour);
    EXPECT_EQ(at(field.heights(), field, 6, 6), 0);
    EXPECT_EQ(at(field.heights(), field, 5, 5), 0);
    EXPECT_EQ(at(field.priorHeights(), field, 6, 6), 1024);
  }
}

TEST(HeightField, NegativeCellsCreepTowardZeroWhenTheShiftReaches32) {
  HeightField field;
  ASSERT_TRUE(field.allocate(8, 8));
  // Newest field flat, the older one at -5 and +5: f = 0 - prior.
  at(field.priorHeights(), field, 3, 3) = 5;
  // The two cells can sit side by side because neighbours are read from the newest buffer, which
  // is flat here.
  at(field.priorHeights(), field, 4, 3) = -5;
  for (const RowBand& band : propagationBands(8)) field.propagateBand(band, 18);
  EXPECT_EQ(at(field.priorHeights(), field, 3, 3), -4) << "f = -5, f >> 32+ = -1";
  EXPECT_EQ(at(field.priorHeights(), field, 4, 3), 5) << "f = 5, f >> 32+ = 0";
}

TEST(HeightField, UpdatesOnlyThePairedColumnsAndInnerRows) {
  for (int width : {8, 9, 10, 11, 12, 13}) {
    SCOPED_TRACE(width);
    HeightField field;
    ASSERT_TRUE(field.allocate(width, 8));
    // Columns are updated in pairs starting at column 2, so the end is always even: width 8
    // updates 2 to 5, width 9 updates 2 to 7.
    const int end = width % 2 == 0 ? width - 2 : width - 1;  // one past the last updated column
    for (std::size_t i = 0; i < field.cellCount(); ++i) {
      field.heights()[i] = 100;
      field.priorHeights()[i] = -7;  // sentinel
    }
    for (const RowBand& band : propagationBands(8)) field.propagateBand(band, 12);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < width; ++x) {
        const bool updated = y >= 1 && y <= 6 && x >= 2 && x < end;
        // s = 400, f = 200 + 7 = 207, 207 - (207 >> 5) = 201
        ASSERT_EQ(at(field.priorHeights(), field, x, y), updated ? 201 : -7) << x << "," << y;
      }
  }
}

TEST(HeightField, ValuesOutsideTheUpdatedCellsStayInTheirBuffer) {
  HeightField field;
  ASSERT_TRUE(field.allocate(12, 10));
  std::int32_t* original = field.heights();
  at(original, field, 0, 5) = 3000;   // column 0
  at(original, field, 5, 0) = -2000;  // row 0
  at(original, field, 1, 4) = 77;     // column 1
  // The first step already gives (2, 4) the value 37: 77 >> 1 is 38, less 38 >> 5.
  for (int i = 0; i < 6; ++i) step(field, 12);
  EXPECT_EQ(at(original, field, 0, 5), 3000);
  EXPECT_EQ(at(original, field, 5, 0), -2000);
  EXPECT_EQ(at(original, field, 1, 4), 77);
  // ...while acting as neighbours: the cell beside column 1 was disturbed.
  std::int32_t* other = original == field.heights() ? field.priorHeights() : field.heights();
  EXPECT_NE(at(other, field, 2, 4), 0);
}

TEST(HeightField, SmoothingWeighsCentreEdgesAndCorners) {
  HeightField field;
  ASSERT_TRUE(field.allocate(10, 10));
  at(field.heights(), field, 4, 4) = 800;
  for (const RowBand& band : propagationBands(10)) field.smoothBand(band);
  // centre 2 * 800 / 8, edges 800 / 8, corners (800 >> 1) / 8
  EXPECT_EQ(at(field.smoothedHeights(), field, 4, 4), 200);
  EXPECT_EQ(at(field.smoothedHeights(), field, 3, 4), 100);
  EXPECT_EQ(at(field.smoothedHeights(), field, 4, 5), 100);
  EXPECT_EQ(at(field.smoothedHeights(), field, 3, 3), 50);
  EXPECT_EQ(at(field.smoothedHeights(), field, 5, 5), 50);
  // Two columns from the spike is outside the 3 x 3 window.
  EXPECT_EQ(at(field.smoothedHeights(), field, 6, 4), 0);
}

TEST(HeightField, SmoothingLeavesTheOuterRingAtZero) {
  HeightField field;
  ASSERT_TRUE(field.allocate(9, 8));
  for (std::size_t i = 0; i < field.cellCount(); ++i) field.heights()[i] = 64;
  for (const RowBand& band : propagationBands(8)) field.smoothBand(band);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 9; ++x) {
      // Unlike propagation, smoothing also covers column 1.
      const bool inner = x >= 1 && x <= 7 && y >= 1 && y <= 6;
      // (4 * 64 >> 1) + 2 * 64 + 4 * 64 = 512, >> 3 = 64
      ASSERT_EQ(at(field.smoothedHeights(), field, x, y), inner ? 64 : 0) << x << "," << y;
    }
}

TEST(HeightField, BandsOutsideTheFieldAreKeptInside) {
  HeightField field;
  ASSERT_TRUE(field.allocate(8, 8));
  for (std::size_t i = 0; i < field.cellCount(); ++i) field.heights()[i] = 9;
  field.propagateBand({-5, 100}, 12);  // must not read or write outside the buffers
  field.smoothBand({0, 8});
  EXPECT_EQ(at(field.priorHeights(), field, 3, 0), 0);
  EXPECT_EQ(at(field.priorHeights(), field, 3, 7), 0);
  // Row 1 is still computed after clamping: 36 >> 1 is 18, and 18 >> 5 takes nothing off.
  EXPECT_NE(at(field.priorHeights(), field, 3, 1), 0);
}

TEST(HeightField, NotesTheWritesOfDropsAndOfOthersUntilTaken) {
  HeightField field;
  ASSERT_TRUE(field.allocate(40, 30));
  std::vector<HeightField::NotedWrite> noted;
  // Rectangles exclude their far edges: centre 3 with radius 3 covers cells 0 to 6, noted as 0 to
  // 7.
  field.addDrop(3, 3, 3, 6);    // touches column 0 and row 0
  field.addDrop(38, 15, 3, 6);  // would reach past the last column: refused
  field.swap();
  field.notePriorWritten({5, 6, 7, 8});
  field.takeNotedWrites(noted);
  ASSERT_EQ(noted.size(), 2u);
  EXPECT_EQ(noted[0].buffer, field.priorBuffer())
      << "the drop went into what is now the prior buffer";
  EXPECT_EQ(noted[0].cells, (CellRect{0, 0, 7, 7}));
  EXPECT_EQ(noted[1].buffer, field.priorBuffer());
  EXPECT_EQ(noted[1].cells, (CellRect{5, 6, 7, 8}));
  EXPECT_NE(field.priorHeights()[0], 0);
  // Taking replaces the vector's contents, so a second take leaves it empty.
  field.takeNotedWrites(noted);
  EXPECT_TRUE(noted.empty());

  // Far more writes than anyone takes: both buffers count as written whole.
  for (int i = 0; i < 10000; ++i) field.noteHeightsWritten({i % 40, 1, i % 40 + 1, 2});
  field.takeNotedWrites(noted);
  ASSERT_EQ(noted.size(), 2u);
  for (const auto& write : noted) EXPECT_EQ(write.cells, (CellRect{0, 0, 40, 30}));
  EXPECT_NE(noted[0].buffer, noted[1].buffer);

  // The count rises even when the size stays the same, so a caller can tell that the buffers were
  // renewed.
  const std::uint64_t allocations = field.allocationCount();
  field.noteHeightsWritten({0, 0, 1, 1});
  ASSERT_TRUE(field.allocate(40, 30));
  EXPECT_EQ(field.allocationCount(), allocations + 1);
  field.takeNotedWrites(noted);
  EXPECT_TRUE(noted.empty()) << "a new field forgets the old one's writes";
}

}  // namespace
}  // namespace marivelle::water
