/*
 * Checks how a drop is added to a grid of integer heights and how random numbers are drawn and
 * scaled. stampDrop adds a bell-shaped bump, whose values dropWeight gives, to a square around the
 * centre, and leaves the grid alone if the square would not fit. RandomSource follows a fixed
 * integer sequence and randomRange scales one draw to a half-open range; sourceDrawing works the
 * generator backwards so that a test can pick the draw.
 */
#include "water/drop.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "water/random_source.h"

namespace marivelle::water {
namespace {

struct Grid {
  int width, height;
  std::vector<std::int32_t> cells;
  Grid(int w, int h, std::int32_t fill = 0) : width(w), height(h), cells(std::size_t(w) * h, fill) {}
  std::int32_t& at(int x, int y) { return cells[std::size_t(y) * width + x]; }
  std::span<std::int32_t> span() { return cells; }
};

TEST(Drop, RadiusOneIsAThreeByThreePatch) {
  Grid g(8, 8);
  stampDrop(g.span(), 3, 4, 1, g.width, 10);
  // The peak is 2 << 10 = 2048. With radius 1 an edge cell gets 2048 * sqrt(0.05), cut to 457, and
  // a corner 2048 * 0.05 = 102.4, cut to 102.
  const std::int32_t expected[3][3] = {{102, 457, 102}, {457, 2048, 457}, {102, 457, 102}};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = std::abs(x - 3) <= 1 && std::abs(y - 4) <= 1;
      EXPECT_EQ(g.at(x, y), inside ? expected[y - 3][x - 2] : 0) << x << "," << y;
    }
}

TEST(Drop, SumsAreTruncatedTowardZeroAndWrap) {
  struct Case {
    std::int32_t before;
    std::int32_t centreAfter;  // + 2048 at the centre
    std::int32_t edgeAfter;    // + 457.96... at an edge cell
  };
  // Cell and weight are added first and the sum is truncated: cutting the weight to 457 beforehand
  // would give -543 in the second case. In the last, INT_MAX + 2048 wraps round to INT_MIN + 2047.
  const Case cases[] = {
      {0, 2048, 457},
      {-1000, 1048, -542},  // -542.04 goes up to -542, not down to -543
      {-100, 1948, 357},
      {INT_MAX, INT_MIN + 2047, INT_MIN + 456},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    Grid g(8, 8, c.before);
    stampDrop(g.span(), 4, 4, 1, g.width, 10);
    EXPECT_EQ(g.at(4, 4), c.centreAfter);
    EXPECT_EQ(g.at(5, 4), c.edgeAfter);
  }
}

TEST(Drop, TheProfileFollowsTheBellAndTheIntensity) {
  struct Case {
    int radius, intensity;
  };
  for (const Case c : {Case{1, 10}, {8, 10}, {32, 1}, {5, 7}}) {
    SCOPED_TRACE(testing::Message() << "r=" << c.radius << " intensity=" << c.intensity);
    const double peak = 2 << c.intensity;
    EXPECT_EQ(dropWeight(0, 0, c.radius, c.intensity), peak);
    // k is rounded to single precision, so the edge values are the formula's to ~1e-6.
    EXPECT_NEAR(dropWeight(c.radius, 0, c.radius, c.intensity) / peak,
                std::sqrt(0.05 / c.radius), 1e-5);
    EXPECT_NEAR(dropWeight(c.radius, c.radius, c.radius, c.intensity) / peak, 0.05 / c.radius,
                1e-5);
    EXPECT_EQ(dropWeight(-2, 1, c.radius, c.intensity), dropWeight(1, 2, c.radius, c.intensity));
  }
  // The shift count is taken modulo 32.
  EXPECT_EQ(dropWeight(0, 0, 3, 31), 0.0);
  // 2 << 30 is 2^31, which is negative as a signed 32-bit value; below, 36 counts as 4 and gives 2
  // << 4 = 32.
  EXPECT_EQ(dropWeight(0, 0, 3, 30), -2147483648.0);
  EXPECT_EQ(dropWeight(0, 0, 3, 32 + 4), 32.0);
}

TEST(Drop, TwoDropsOnOnePlaceAdd) {
  Grid once(40, 40), twice(40, 40);
  stampDrop(once.span(), 20, 20, 8, 40, 10);
  stampDrop(twice.span(), 20, 20, 8, 40, 10);
  stampDrop(twice.span(), 20, 20, 8, 40, 10);
  for (std::size_t i = 0; i < once.cells.size(); ++i) ASSERT_EQ(twice.cells[i], 2 * once.cells[i]);
  EXPECT_EQ(once.at(20, 20), 2048);
  EXPECT_GT(once.at(12, 12), 0) << "the square's corner is reached";
  EXPECT_EQ(once.at(11, 20), 0);
}

TEST(Drop, RefusesDropsThatWouldLeaveTheBuffer) {
  struct Case {
    int x, y, radius;
  };
  // A drop fits if x - r and y - r are at least 0, x + r and y + r are below 8, and the radius is
  // positive. At (4, 4) radius 4 reaches column 8, one too far.
  const Case refused[] = {{0, 4, 1}, {4, 0, 1}, {7, 4, 1}, {4, 7, 1}, {4, 4, 0}, {4, 4, -3},
                          {4, 4, 4}, {-1, 4, 1}};
  for (const Case& c : refused) {
    Grid g(8, 8);
    stampDrop(g.span(), c.x, c.y, c.radius, g.width, 10);
    for (std::int32_t v : g.cells) ASSERT_EQ(v, 0) << c.x << "," << c.y << " r=" << c.radius;
  }
  Grid g(8, 8);
  stampDrop(g.span(), 1, 6, 1, g.width, 10);  // touching the outermost row and column is fine
  EXPECT_EQ(g.at(0, 7), 102);
}

TEST(RandomSource, FollowsTheFixedCongruentialSequence) {
  RandomSource random(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int value : expected) EXPECT_EQ(random.next(), value);
  random.seed(1);
  EXPECT_EQ(random.next(), 41);
}

// A source whose next draw is exactly n.
RandomSource sourceDrawing(int n) {
  // Find the state whose successor carries n in bits 16..30, then step back once.
  const std::uint32_t target = static_cast<std::uint32_t>(n) << 16;
  std::uint32_t inverse = 214013u;  // Newton's iteration for the inverse of an odd number mod 2^32
  // An odd number is its own inverse mod 8, so the start has 3 bits right and each round doubles
  // them: 6, 12, 24, 48, past the 32 needed.
  for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
  // The generator multiplies and then adds, so undoing a step subtracts first and multiplies by
  // the inverse last.
  return RandomSource((target - 2531011u) * inverse);
}

TEST(RandomRange, TruncationStaysWithinTheHalfOpenRange) {
  EXPECT_EQ(sourceDrawing(12345).next(), 12345);
  struct Case {
    int n;
    double a, b;
    int truncated;
  };
  const Case cases[] = {
      {0, 8, 1016, 8},          // the first centre column of a 1024-wide field
      {32767, 8, 1016, 1015},   // the last: 1 - 2^-30 of the way
      {32767, 0, 32767, 32766},
      {16384, 1, 3, 2},
  };
  for (const Case& c : cases) {
    RandomSource random = sourceDrawing(c.n);
    const double value = randomRange(random, c.a, c.b);
    EXPECT_EQ(static_cast<int>(value), c.truncated) << c.n << " in " << c.a << ".." << c.b;
  }
  RandomSource random = sourceDrawing(32767);
  // Rounded to single precision this would be 1, which is b itself and outside the range.
  EXPECT_EQ(randomRange(random, 0, 1), 1.0 - 0x1p-30) << "unrounded, just below b";
}

}  // namespace
}  // namespace marivelle::water
