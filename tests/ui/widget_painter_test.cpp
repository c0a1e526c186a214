// The widget painter: the triangles it writes, how it batches them, the text over them, and
// the device state it saves and gives back.

#include "ui/widget_painter.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/scene_fixture.h"
#include "ui/widget.h"

namespace marivelle::ui {
namespace {

using testing::blend;
using testing::Scene;

// The members build on each other in the order declared, and destruction runs backwards, so the
// painter goes while its font and device still exist.
struct PainterScene : ::testing::Test {
  Scene scene{64, 48};
  std::unique_ptr<TextureFont> font = scene.makeFont();
  WidgetPainter painter{scene.device, *font};

  // The painter's buffer as the last draw left it.
  const PainterVertex* vertices() {
    // Reads whatever is bound to stream 0. EXPECT_NE does not stop the test, hence the null
    // return, which callers have to check with ASSERT_NE before reading.
    const auto buffer = scene.device->getStreamSource(0, nullptr);
    EXPECT_NE(buffer, nullptr);
    return buffer ? reinterpret_cast<const PainterVertex*>(buffer->bytes()) : nullptr;
  }
};

TEST_F(PainterScene, WritesTheBevelsTenTrianglesInOrder) {
  constexpr std::uint32_t F = 0x80112233, L = 0x80445566, D = 0x80778899;
  scene.render(0, [&] {
    painter.begin();
    // The insets differ in x and y so that swapping them shows: left 10 + 2 = 12, top 20 + 3 = 23,
    // right 40 - 2 = 38, bottom 30 - 3 = 27.
    painter.drawBevel({10, 20, 40, 30}, 2, 3, F, L, D);
    painter.end();
  });
  // Outer 10, 20 .. 40, 30; inner 12, 23 .. 38, 27.
  struct Triangle {
    int x0, y0, x1, y1, x2, y2;
    std::uint32_t colour;
  };
  // Neighbouring strips share the slanted edge from an outer corner to the inner one, as left and
  // top share (10, 20) to (12, 23), so nothing overlaps. All ten triangles wind clockwise on
  // screen.
  const Triangle expected[10] = {
      {12, 23, 38, 23, 12, 27, F}, {12, 27, 38, 23, 38, 27, F},  // face
      {10, 20, 12, 23, 10, 30, L}, {10, 30, 12, 23, 12, 27, L},  // left strip
      {10, 20, 40, 20, 12, 23, L}, {12, 23, 40, 20, 38, 23, L},  // top strip
      {12, 27, 38, 27, 10, 30, D}, {10, 30, 38, 27, 40, 30, D},  // bottom strip
      {38, 23, 40, 20, 38, 27, D}, {38, 27, 40, 20, 40, 30, D},  // right strip
  };
  const PainterVertex* v = vertices();
  ASSERT_NE(v, nullptr);
  for (int i = 0; i < 10; ++i) {
    const Triangle& t = expected[i];
    const int xs[3] = {t.x0, t.x1, t.x2}, ys[3] = {t.y0, t.y1, t.y2};
    for (int k = 0; k < 3; ++k) {
      const PainterVertex& p = v[3 * i + k];
      EXPECT_EQ(p.x, xs[k]) << "triangle " << i + 1 << " vertex " << k;
      EXPECT_EQ(p.y, ys[k]) << "triangle " << i + 1 << " vertex " << k;
      EXPECT_EQ(p.z, 0.01f);
      EXPECT_EQ(p.rhw, 2.0f);
      EXPECT_EQ(p.colour, t.colour) << "triangle " << i + 1;
    }
  }
}

TEST_F(PainterScene, PaintsTheBevelsStripsAndFace) {
  constexpr std::uint32_t F = 0xFF112233, L = 0xFF445566, D = 0xFF778899;
  scene.render(0x000000, [&] {
    painter.begin();
    painter.drawBevel({10, 20, 40, 30}, 2, 2, F, L, D);
    painter.end();
  });
  struct Case {
    int x, y;
    std::uint32_t rgb;
  };
  // With insets of 2 the top-right corner is cut from (40, 20) to (38, 22): pixel (39, 20) takes
  // the top strip's colour, (39, 21) the right strip's. Column 40 and row 30 are already outside.
  const Case cases[] = {
      {10, 20, 0x445566}, {11, 25, 0x445566}, {30, 21, 0x445566},  // left and top
      {39, 20, 0x445566},  // top-right corner, above its diagonal
      {10, 29, 0x445566},  // bottom-left corner, left of its diagonal
      {39, 21, 0x778899}, {39, 29, 0x778899}, {25, 28, 0x778899},  // right and bottom
      {12, 22, 0x112233}, {37, 27, 0x112233},                      // face corners
      {9, 20, 0x000000},  {40, 25, 0x000000}, {25, 30, 0x000000}, {25, 19, 0x000000},  // outside
  };
  for (const Case& c : cases) EXPECT_EQ(scene.pixel(c.x, c.y), c.rgb) << c.x << ", " << c.y;
}

TEST_F(PainterScene, FillsARectangleOnItsPixelsBlendedByItsAlpha) {
  scene.render(0x204060, [&] {
    painter.begin();
    painter.fillRect({5, 6, 9, 8}, 0x80FFFFFF);
    painter.end();
  });
  // The scan goes two pixels past each side, so a rectangle that is one pixel off shows.
  for (int y = 4; y < 10; ++y)
    for (int x = 3; x < 11; ++x) {
      const bool inside = x >= 5 && x < 9 && y >= 6 && y < 8;
      // A pixel covered twice, say along an edge two triangles share, would be blended twice and
      // come out brighter than this.
      EXPECT_EQ(scene.pixel(x, y), inside ? blend(0x80FFFFFF, 0x204060) : 0x204060u)
          << x << ", " << y;
    }
}

TEST_F(PainterScene, DrawsABatchEvery297TrianglesAndLosesNone) {
  // 600 triangles of one pixel each, in a 30 x 20 block.
  std::vector<std::uint32_t> counts;
  scene.render(0x000000, [&] {
    painter.begin();
    for (int i = 0; i < 600; ++i) {
      const int x = 2 + i % 30, y = 2 + i / 30;
      painter.addTriangle(x, y, x + 1, y, x, y + 1, 0xFF00FF00);
      counts.push_back(painter.triangleCount());
    }
    painter.end();
  });
  // counts[i] is read after triangle i + 1. A full batch waits until the next triangle needs room,
  // so the count goes from 297 straight to 1; after 2 * 297 = 594 the last 6 are left for end.
  EXPECT_EQ(counts[296], 297u);
  EXPECT_EQ(counts[297], 1u) << "the 298th starts a fresh batch";
  EXPECT_EQ(counts[593], 297u);
  EXPECT_EQ(counts[594], 1u);
  EXPECT_EQ(painter.triangleCount(), 0u) << "the end drew the rest";
  for (int i = 0; i < 600; ++i) {
    const int x = 2 + i % 30, y = 2 + i / 30;
    ASSERT_EQ(scene.pixel(x, y), 0x00FF00u) << "triangle " << i;
  }
  EXPECT_EQ(scene.pixel(32, 2), 0u);
  EXPECT_EQ(scene.pixel(2, 22), 0u);
}

TEST_F(PainterScene, DrawsPendingTrianglesBeforeTextAndKeepsDrawingAfterIt) {
  scene.render(0x000000, [&] {
    painter.begin();
    painter.fillRect({0, 0, 30, 10}, 0xFF0000FF);
    // Pending triangles must be drawn first here; left until end, the rectangle would cover the
    // text.
    painter.paintText(1, 1, "Exit", 0xFFFFFFFF);
    painter.fillRect({0, 20, 30, 30}, 0xFFFF0000);
    painter.end();
  });
  EXPECT_EQ(scene.pixel(2, 1), 0xFFFFFFu) << "the text lies over the rectangle before it";
  EXPECT_EQ(scene.pixel(0, 0), 0x0000FFu);
  EXPECT_EQ(scene.pixel(15, 25), 0xFF0000u)
      << "the rectangle after the text is drawn from the painter's buffer";
  EXPECT_EQ(scene.pixel(15, 15), 0u);
}

TEST_F(PainterScene, SavesAndRestoresTheStateOncePerOutermostPair) {
  using R = gfx::RenderState;
  gfx::Device& d = *scene.device;
  // Each value differs from the painter's own, so a state that begin fails to set, or that end
  // fails to give back, shows below.
  d.setRenderState(R::Lighting, 1u);
  d.setRenderState(R::ZEnable, gfx::ZBufferType::True);
  d.setRenderState(R::ZWriteEnable, 1u);
  d.setRenderState(R::CullMode, gfx::Cull::Cw);
  d.setRenderState(R::AlphaBlendEnable, 0u);
  d.setVertexShader(kGlyphVertexFormat);
  const auto painterStates = [&] {
    EXPECT_EQ(d.getRenderState(R::Lighting), 0u);
    EXPECT_EQ(d.getRenderState(R::ZEnable), 0u);
    EXPECT_EQ(d.getRenderState(R::ZWriteEnable), 0u);
    EXPECT_EQ(d.getRenderState(R::CullMode), static_cast<std::uint32_t>(gfx::Cull::None));
    EXPECT_EQ(d.getRenderState(R::AlphaBlendEnable), 1u);
    EXPECT_EQ(d.getVertexShader(), kPainterVertexFormat);
  };
  scene.render(0, [&] {
    painter.begin();
    painterStates();
    // A nested begin must not save again: it would record the painter's own states, and the outer
    // end would restore those instead of the caller's.
    painter.begin();
    EXPECT_EQ(painter.nesting(), 2);
    painter.fillRect({0, 0, 4, 4}, 0xFFFFFFFF);
    painter.end();
    painterStates();
    painter.fillRect({4, 0, 8, 4}, 0xFFFFFFFF);
    painter.end();
  });
  EXPECT_EQ(painter.nesting(), 0);
  EXPECT_EQ(d.getRenderState(R::Lighting), 1u);
  EXPECT_EQ(d.getRenderState(R::ZEnable), 1u);
  EXPECT_EQ(d.getRenderState(R::ZWriteEnable), 1u);
  EXPECT_EQ(d.getRenderState(R::CullMode), static_cast<std::uint32_t>(gfx::Cull::Cw));
  EXPECT_EQ(d.getVertexShader(), kGlyphVertexFormat);
  EXPECT_EQ(d.getRenderState(R::AlphaBlendEnable), 1u) << "the blending states set by begin stay";
  EXPECT_EQ(scene.pixel(1, 1), 0xFFFFFFu)
      << "the inner pair's triangles are drawn by the outer end";
  EXPECT_EQ(scene.pixel(5, 1), 0xFFFFFFu);
}

TEST_F(PainterScene, IgnoresTrianglesAndEndsOutsideAPair) {
  scene.render(0x000000, [&] {
    // Has to be dropped rather than kept: a triangle left in the buffer would be drawn by the pair
    // below and light (1, 1).
    painter.addTriangle(0, 0, 10, 0, 0, 10, 0xFFFFFFFF);
    // Nesting stops at 0. At -1 the next begin would only reach 0 and not count as the outermost.
    painter.end();
    EXPECT_EQ(painter.nesting(), 0);
    painter.begin();
    painter.end();
  });
  EXPECT_EQ(scene.pixel(1, 1), 0u);
}

TEST_F(PainterScene, MeasuresTextWithTheFont) {
  const gfx::FixedFont fixed(1, false);
  EXPECT_EQ(painter.textWidth("Desktop Mode"), fixed.measure("Desktop Mode").width);
  EXPECT_EQ(painter.textHeight("Desktop Mode"), 8);
  EXPECT_EQ(painter.textHeight("Desktop\nMode"), 16);
}

TEST(WidgetBase, FillsItsRectangleRelativeToItsParents) {
  Scene scene(64, 48);
  const auto font = scene.makeFont();
  WidgetPainter painter(scene.device, *font);
  Widget outer(painter, 10, 10, 30, 20);
  Widget inner(painter, 5, 4, 3, 2);
  inner.parent = &outer;
  inner.colour = 0xFFFF8000;
  // Offsets add up along the parents: left 10 + 5 = 15, top 10 + 4 = 14, and the inner size of 3 x
  // 2 then gives 18, 16.
  EXPECT_EQ(inner.absoluteRect(), (Rect{15, 14, 18, 16}));
  // Hit testing includes the right and bottom edges, unlike painting: (18, 16) is a hit, while
  // pixel (18, 15) stays black.
  EXPECT_TRUE(inner.contains(18, 16));
  EXPECT_FALSE(inner.contains(19, 16));
  EXPECT_EQ(inner.onButtonDown(15, 14), 0) << "a plain widget takes no clicks";
  EXPECT_EQ(inner.pollClick(0), 0);
  // No begin surrounds the call, and the painter drops triangles outside a pair, so update has to
  // open its own.
  scene.render(0, [&] { inner.update(0); });
  EXPECT_EQ(scene.pixel(15, 14), 0xFF8000u);
  EXPECT_EQ(scene.pixel(17, 15), 0xFF8000u);
  EXPECT_EQ(scene.pixel(18, 15), 0u);
  EXPECT_EQ(scene.pixel(14, 14), 0u);
}

}  // namespace
}  // namespace marivelle::ui
