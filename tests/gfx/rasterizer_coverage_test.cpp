// Which pixels a triangle covers: shared edges are drawn exactly once, whatever the
// positions, windings and splits.

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <ostream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "gfx/rasterizer.h"
#include "tests/gfx/raster_canvas.h"

namespace marivelle::gfx {
namespace {

using testing::Canvas;
using testing::countingState;
using testing::hits;
using testing::kCountColour;
using testing::vertex;

void draw(Canvas& canvas, const std::vector<RasterVertex>& vertices) {
  drawTriangleList(canvas.target(), countingState(), nullptr, vertices);
}

// Expects exactly the pixels [x0, x1) x [y0, y1) to be hit, each once.
void expectCoveredOnce(const Canvas& canvas, int x0, int y0, int x1, int y1) {
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
      ASSERT_EQ(hits(canvas, x, y), inside ? 1 : 0) << "pixel " << x << "," << y;
    }
  EXPECT_TRUE(canvas.paddingIntact());
}

struct QuadCase {
  std::string name;
  float l, t, r, b;
  int x0, y0, x1, y1;  // the pixels whose centres lie inside, clipped to 32 x 24
  friend void PrintTo(const QuadCase& c, std::ostream* os) { *os << c.name; }
};

class QuadCoverage : public ::testing::TestWithParam<QuadCase> {};

TEST_P(QuadCoverage, EitherSplitCoversEachPixelOnce) {
  const QuadCase& c = GetParam();
  Canvas a(32, 24), b(32, 24);
  draw(a, testing::quad(c.l, c.t, c.r, c.b, kCountColour));
  draw(b, testing::quadOtherDiagonal(c.l, c.t, c.r, c.b, kCountColour));
  expectCoveredOnce(a, c.x0, c.y0, c.x1, c.y1);
  expectCoveredOnce(b, c.x0, c.y0, c.x1, c.y1);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, QuadCoverage,
    ::testing::Values(
        // Centres on the left and top edges belong to the quad, those on the right and bottom do not.
        QuadCase{"IntegerCorners", 0, 0, 4, 4, 0, 0, 4, 4},
        // The font's glyph quads: shifted half a pixel up and left, so no centre lies on an edge.
        QuadCase{"FontHalfPixelOffsets", 2 - 0.5f, 3 - 0.5f, 8 - 0.5f, 14 - 0.5f, 2, 3, 8, 14},
        QuadCase{"Fractional", 0.25f, 0.75f, 5.6f, 3.1f, 1, 1, 6, 4},
        QuadCase{"ClippedTopLeft", -3.5f, -2, 3, 2.5f, 0, 0, 3, 3},
        QuadCase{"ClippedBottomRight", 30.5f, 20.5f, 40, 40, 31, 21, 32, 24},
        QuadCase{"WiderThanTheTarget", -1000, 5, 1000, 6, 0, 5, 32, 6},
        QuadCase{"NoCentreInside", 3.1f, 3.1f, 3.9f, 3.9f, 0, 0, 0, 0}),
    [](const auto& info) { return info.param.name; });

TEST(Coverage, NeighbouringQuadsLeaveNoGapAndNoOverlap) {
  Canvas canvas(24, 8);
  const float edges[] = {0.0f, 5.0f, 7.5f, 12.25f, 18.0f};
  for (std::size_t i = 0; i + 1 < std::size(edges); ++i)
    draw(canvas, testing::quad(edges[i], 1.5f, edges[i + 1], 6.5f, kCountColour));
  expectCoveredOnce(canvas, 0, 2, 18, 7);
}

// A square drawn as a fan of eight triangles round an inner point, the triangles' windings
// mixed: every spoke is a shared edge, many of them through pixel centres.
struct FanCase {
  std::string name;
  float cx, cy;
  float offset;  // the square's corner: (offset, offset) .. (offset + 16, offset + 16)
  friend void PrintTo(const FanCase& c, std::ostream* os) { *os << c.name; }
};

class FanCoverage : public ::testing::TestWithParam<FanCase> {};

TEST_P(FanCoverage, CoversTheSquareExactlyOnce) {
  const FanCase& c = GetParam();
  const float o = c.offset, e = c.offset + 16, m = c.offset + 8;
  const std::pair<float, float> rim[8] = {{o, o}, {m, o}, {e, o}, {e, m}, {e, e}, {m, e}, {o, e}, {o, m}};
  std::vector<RasterVertex> vertices;
  for (int i = 0; i < 8; ++i) {
    RasterVertex centre = vertex(c.cx, c.cy, kCountColour);
    RasterVertex a = vertex(rim[i].first, rim[i].second, kCountColour);
    RasterVertex b = vertex(rim[(i + 1) % 8].first, rim[(i + 1) % 8].second, kCountColour);
    if (i % 3 == 1) std::swap(a, b);
    vertices.insert(vertices.end(), {centre, a, b});
  }
  Canvas canvas(20, 20);
  draw(canvas, vertices);
  const int first = o < 0 ? 0 : static_cast<int>(o);
  expectCoveredOnce(canvas, first, first, first + 16, first + 16);
}

INSTANTIATE_TEST_SUITE_P(Centres, FanCoverage,
                         ::testing::Values(FanCase{"OnAPixelCentre", 8, 8, 0}, FanCase{"Between", 8.5f, 7.25f, 0},
                                           FanCase{"OffCentre", 3.3f, 12.9f, 0},
                                           FanCase{"NearACorner", 0.5f, 0.5f, 0},
                                           FanCase{"HalfPixelSquare", 7.5f, 7.5f, -0.5f}),
                         [](const auto& info) { return info.param.name; });

// A grid of triangles whose inner points are moved about (onto pixel centres, onto 1/256
// steps, anywhere), each cell split along a chosen diagonal: the union is still the square.
TEST(Coverage, JitteredMeshCoversTheSquareExactlyOnce) {
  constexpr int kCells = 6;
  constexpr float kSide = 24;
  for (std::uint32_t seed : {1u, 7u, 99u, 2024u}) {
    std::uint32_t state = seed;
    const auto next = [&state] {
      state = state * 1103515245u + 12345u;
      return (state >> 8) & 0xFFFF;
    };
    float px[kCells + 1][kCells + 1], py[kCells + 1][kCells + 1];
    for (int j = 0; j <= kCells; ++j)
      for (int i = 0; i <= kCells; ++i) {
        px[j][i] = kSide * i / kCells;
        py[j][i] = kSide * j / kCells;
        if (i > 0 && i < kCells && j > 0 && j < kCells) {
          const bool onCentre = next() % 3 == 0;
          const float dx = onCentre ? 0.0f : (static_cast<float>(next() % 512) - 256) / 256.0f;
          const float dy = onCentre ? 0.0f : (static_cast<float>(next() % 512) - 256) / 256.0f;
          px[j][i] = (onCentre ? static_cast<float>(static_cast<int>(px[j][i])) : px[j][i]) + dx;
          py[j][i] = (onCentre ? static_cast<float>(static_cast<int>(py[j][i])) : py[j][i]) + dy;
        }
      }
    std::vector<RasterVertex> vertices;
    for (int j = 0; j < kCells; ++j)
      for (int i = 0; i < kCells; ++i) {
        const auto p = [&](int a, int b) { return vertex(px[j + b][i + a], py[j + b][i + a], kCountColour); };
        if (next() % 2 == 0) {
          vertices.insert(vertices.end(), {p(0, 0), p(1, 0), p(1, 1), p(0, 0), p(1, 1), p(0, 1)});
        } else {
          vertices.insert(vertices.end(), {p(0, 0), p(1, 0), p(0, 1), p(1, 0), p(1, 1), p(0, 1)});
        }
      }
    Canvas canvas(28, 28);
    draw(canvas, vertices);
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectCoveredOnce(canvas, 0, 0, 24, 24);
  }
}

TEST(Coverage, DegenerateAndUnusableTrianglesDrawNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<std::vector<RasterVertex>> cases = {
      {vertex(1, 1), vertex(5, 5), vertex(9, 9)},           // all on one line
      {vertex(3, 3), vertex(3, 3), vertex(3, 3)},           // one point
      {vertex(nan, 1), vertex(8, 1), vertex(1, 8)},         // not a number
      {vertex(1, 1), vertex(inf, 1), vertex(1, 8)},         // infinite
      {vertex(1, 1), vertex(3e6f, 1), vertex(1, 8)},        // beyond the coordinate range
      {vertex(1, 1), vertex(8, 1)},                         // not a whole triangle
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Canvas canvas(12, 12);
    EXPECT_EQ(drawTriangleList(canvas.target(), countingState(), nullptr, cases[i]), 0u) << "case " << i;
    expectCoveredOnce(canvas, 0, 0, 0, 0);
  }
}

}  // namespace
}  // namespace marivelle::gfx
