// Drawing through the device: vertex buffers in the font's and the painter's vertex
// formats, the stage and render states they set, and the checks drawPrimitive makes.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/gfx/device_fixture.h"

namespace marivelle::gfx {
namespace {

using testing::DeviceFixture;

// The font's vertex: position with rhw, colour, one texture coordinate pair (28 bytes).
struct GlyphVertex {
  float x, y, z, rhw;
  std::uint32_t colour;
  float u, v;
};
static_assert(sizeof(GlyphVertex) == 28);
// The bits must describe GlyphVertex member by member. The static_assert guards the size, not the
// order, so a reordered struct would still compile and draw wrongly.
constexpr std::uint32_t kGlyphFvf = kFvfXyzRhw | kFvfDiffuse | kFvfTex1;

// The painter's vertex: position with rhw, colour (20 bytes).
struct PainterVertex {
  float x, y, z, rhw;
  std::uint32_t colour;
};
static_assert(sizeof(PainterVertex) == 20);
constexpr std::uint32_t kPainterFvf = kFvfXyzRhw | kFvfDiffuse;

// Makes a buffer of just the size of the vertices and copies them in. They must not be empty, as a
// buffer of 0 bytes is refused, and have to be plain data for memcpy. EXPECT is used because a
// function that returns a value cannot use ASSERT.
template <class V>
std::shared_ptr<VertexBuffer> fill(Device& device, const std::vector<V>& vertices, Pool pool = Pool::Managed) {
  std::shared_ptr<VertexBuffer> buffer;
  const auto size = static_cast<std::uint32_t>(vertices.size() * sizeof(V));
  EXPECT_EQ(device.createVertexBuffer(size, kUsageWriteOnly, 0, pool, &buffer), kOk);
  std::uint8_t* data = nullptr;
  EXPECT_EQ(buffer->lock(0, 0, &data, kLockDiscard), kOk);
  std::memcpy(data, vertices.data(), size);
  EXPECT_EQ(buffer->unlock(), kOk);
  return buffer;
}

// The clear needs the device, so the base SetUp comes first. The background is blue, and its alpha
// of 0 reads back as 0xFF, so untouched pixels are 0xFF0000FF.
struct DrawFixture : DeviceFixture {
  void SetUp() override {
    DeviceFixture::SetUp();
    ASSERT_EQ(device->clear(kClearTarget | kClearZBuffer, 0x000000FF, 1.0f, 0), kOk);
  }
  // Presents again at each call, so several checks in a row rely on the back buffer keeping its
  // content through a present.
  std::uint32_t shown(int x, int y) {
    EXPECT_EQ(device->present(), kOk);
    return window.pixel(x, y);
  }
};

TEST_F(DrawFixture, AGlyphQuadDrawsLikeTheFont) {
  // A 4 x 4 atlas: column 0 transparent, 1 coverage 15, 2 coverage 8, 3 coverage 7.
  std::shared_ptr<Texture> atlas;
  ASSERT_EQ(device->createTexture(4, 4, 1, 0, Format::A4R4G4B4, Pool::Managed, &atlas), kOk);
  LockedRect locked;
  ASSERT_EQ(atlas->lockRect(0, &locked), kOk);
  for (int y = 0; y < 4; ++y) {
    // The top four bits are alpha, the rest white. A 4-bit value n widens to n * 17: 15 gives 255,
    // 8 gives 136 and 7 gives 119.
    const std::uint16_t row[4] = {0x0000, 0xFFFF, 0x8FFF, 0x7FFF};
    std::memcpy(locked.bits + y * locked.pitch, row, sizeof row);
  }
  ASSERT_EQ(atlas->unlockRect(0), kOk);

  using T = TextureStageState;
  using R = RenderState;
  ASSERT_EQ(device->setTexture(0, atlas), kOk);
  // Texture times vertex colour, for colour and alpha alike. With white vertices the texel comes
  // through unchanged; stage 1 is switched off so that nothing is added after it.
  device->setTextureStageState(0, T::ColorOp, TextureOp::Modulate);
  device->setTextureStageState(0, T::ColorArg1, kTaTexture);
  device->setTextureStageState(0, T::ColorArg2, kTaDiffuse);
  device->setTextureStageState(0, T::AlphaOp, TextureOp::Modulate);
  device->setTextureStageState(0, T::AlphaArg1, kTaTexture);
  device->setTextureStageState(0, T::AlphaArg2, kTaDiffuse);
  device->setTextureStageState(0, T::MinFilter, TextureFilter::Point);
  device->setTextureStageState(0, T::MagFilter, TextureFilter::Point);
  device->setTextureStageState(1, T::ColorOp, TextureOp::Disable);
  device->setRenderState(R::ZEnable, false);
  device->setRenderState(R::AlphaBlendEnable, true);
  device->setRenderState(R::SrcBlend, Blend::SrcAlpha);
  device->setRenderState(R::DestBlend, Blend::InvSrcAlpha);
  // Drops pixels whose alpha is below 8: column 0 has 0 and goes, while 119, 136 and 255 pass and
  // are blended.
  device->setRenderState(R::AlphaTestEnable, true);
  device->setRenderState(R::AlphaRef, 8u);
  device->setRenderState(R::AlphaFunc, Cmp::GreaterEqual);
  device->setRenderState(R::CullMode, Cull::Ccw);
  ASSERT_EQ(device->setVertexShader(kGlyphFvf), kOk);
  ASSERT_EQ(device->setPixelShader(0), kOk);

  // The glyph at pen (10, 20), 4 x 4 pixels, vertices half a pixel up and left, in the
  // font's order (both triangles clockwise, so counter-clockwise culling keeps them).
  const float px = 10, py = 20, w = 4, h = 4;
  const std::uint32_t white = 0xFFFFFFFF;
  // Pixel centres lie at whole coordinates, so the shift by half a pixel puts them on texel
  // centres. The quad runs from 9.5 to 13.5; at x = 12, u is (12 - 9.5) / 4 = 0.625, which lies in
  // column 2, the one with coverage 8.
  const std::vector<GlyphVertex> glyph = {
      {px - 0.5f, py + h - 0.5f, 0.9f, 1, white, 0, 1},     {px - 0.5f, py - 0.5f, 0.9f, 1, white, 0, 0},
      {px + w - 0.5f, py + h - 0.5f, 0.9f, 1, white, 1, 1}, {px + w - 0.5f, py - 0.5f, 0.9f, 1, white, 1, 0},
      {px + w - 0.5f, py + h - 0.5f, 0.9f, 1, white, 1, 1}, {px - 0.5f, py - 0.5f, 0.9f, 1, white, 0, 0}};
  ASSERT_EQ(device->setStreamSource(0, fill(*device, glyph, Pool::Default), sizeof(GlyphVertex)), kOk);
  ASSERT_EQ(device->beginScene(), kOk);
  ASSERT_EQ(device->drawPrimitive(PrimitiveType::TriangleList, 0, 2), kOk);
  ASSERT_EQ(device->endScene(), kOk);

  EXPECT_EQ(shown(10, 21), 0xFF0000FFu) << "no coverage: the background stays";
  EXPECT_EQ(shown(11, 21), 0xFFFFFFFFu) << "full coverage: white";
  // Coverage 8 is alpha 136: (255*136 + 0*119)/255 for red and green, (255*136 + 255*119)/255 for blue.
  EXPECT_EQ(shown(12, 21), 0xFF8888FFu);
  EXPECT_EQ(shown(13, 21), 0xFF7777FFu) << "coverage 7 is alpha 119, well above the reference";
  EXPECT_EQ(shown(14, 21), 0xFF0000FFu) << "right of the glyph";
  EXPECT_EQ(shown(11, 24), 0xFF0000FFu) << "below the glyph";
}

TEST_F(DrawFixture, PainterTrianglesBlendTheirVertexColour) {
  using R = RenderState;
  device->setRenderState(R::Lighting, false);
  device->setRenderState(R::ZEnable, false);
  device->setRenderState(R::ZWriteEnable, false);
  device->setRenderState(R::CullMode, Cull::None);
  device->setRenderState(R::AlphaBlendEnable, true);
  device->setRenderState(R::SrcBlend, Blend::SrcAlpha);
  device->setRenderState(R::DestBlend, Blend::InvSrcAlpha);
  device->setVertexShader(kPainterFvf);
  // SetUp left the target blue; over black, the blended colour is simply the vertex colour times
  // its alpha.
  ASSERT_EQ(device->clear(kClearTarget, 0xFF000000, 1.0f, 0), kOk);

  // fillRect(4, 3, 9, 6): (l, t), (r, t), (l, b) and (l, b), (r, t), (r, b).
  const std::uint32_t face = 0x7FAADDCC;
  const std::vector<PainterVertex> rect = {{4, 3, 0.01f, 2, face}, {9, 3, 0.01f, 2, face}, {4, 6, 0.01f, 2, face},
                                           {4, 6, 0.01f, 2, face}, {9, 3, 0.01f, 2, face}, {9, 6, 0.01f, 2, face}};
  device->setStreamSource(0, fill(*device, rect), sizeof(PainterVertex));
  ASSERT_EQ(device->beginScene(), kOk);
  ASSERT_EQ(device->drawPrimitive(PrimitiveType::TriangleList, 0, 2), kOk);
  ASSERT_EQ(device->endScene(), kOk);

  ASSERT_EQ(device->present(), kOk);
  int covered = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      // Left and top edges belong to the rectangle, right and bottom ones do not: x 4 to 8 and y 3
      // to 5. Pixels on the shared diagonal must be blended once, as a second blend would brighten
      // them.
      const bool inside = x >= 4 && x < 9 && y >= 3 && y < 6;
      EXPECT_EQ(window.pixel(x, y), inside ? 0xFF556E66u : 0xFF000000u) << x << "," << y;
      covered += inside;
    }
  EXPECT_EQ(covered, 15);
}

// A shape given as points in drawing order. A list needs 3 points per triangle, a strip or fan 2
// more than it has triangles, so six points make 2 triangles in a list and 4 in a strip or fan.
// PrintTo makes the test framework show the name instead of the raw content.
struct TopologyCase {
  std::string name;
  PrimitiveType type;
  std::vector<std::pair<float, float>> points;
  std::uint32_t primitives;
  friend void PrintTo(const TopologyCase& c, std::ostream* os) { *os << c.name; }
};

class Topology : public DrawFixture, public ::testing::WithParamInterface<TopologyCase> {};

TEST_P(Topology, ListsStripsAndFansCoverTheSameSquare) {
  const TopologyCase& c = GetParam();
  std::vector<PainterVertex> vertices;
  for (auto [x, y] : c.points) vertices.push_back({x, y, 0.5f, 1, 0xFF00FF00});
  // Neighbouring triangles of a strip have opposite vertex order, so the device must turn every
  // other one round. With culling on, a triangle that is not turned leaves a hole in the square.
  device->setRenderState(RenderState::CullMode, Cull::Cw);  // every triangle must keep the first one's winding
  device->setVertexShader(kPainterFvf);
  device->setStreamSource(0, fill(*device, vertices), sizeof(PainterVertex));
  ASSERT_EQ(device->beginScene(), kOk);
  ASSERT_EQ(device->drawPrimitive(c.type, 0, c.primitives), kOk);
  ASSERT_EQ(device->endScene(), kOk);
  ASSERT_EQ(device->present(), kOk);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool inside = x >= 2 && x < 10 && y >= 2 && y < 10;
      EXPECT_EQ(window.pixel(x, y), inside ? 0xFF00FF00u : 0xFF0000FFu) << x << "," << y;
    }
}

// The square (2, 2)..(10, 10) wound counter-clockwise on screen, so clockwise culling keeps it.
INSTANTIATE_TEST_SUITE_P(
    Types, Topology,
    ::testing::Values(
        TopologyCase{"List", PrimitiveType::TriangleList, {{2, 2}, {2, 10}, {10, 2}, {10, 2}, {2, 10}, {10, 10}}, 2},
        TopologyCase{"Strip", PrimitiveType::TriangleStrip, {{2, 2}, {2, 10}, {10, 2}, {10, 10}}, 2},
        TopologyCase{"StripOfFour", PrimitiveType::TriangleStrip, {{2, 2}, {2, 10}, {6, 2}, {6, 10}, {10, 2}, {10, 10}},
                     4},
        TopologyCase{"Fan", PrimitiveType::TriangleFan, {{6, 6}, {2, 2}, {2, 10}, {10, 10}, {10, 2}, {2, 2}}, 4}),
    [](const auto& info) { return info.param.name; });

TEST_F(DrawFixture, LongStripsKeepTheirWindingAndCoverageAcrossBatches) {
  // 2100 triangles (more than the device gathers at once) in a band from x 2 to 62,
  // y 4 to 40; each covering adds 1, so any pixel drawn twice or missed shows.
  std::vector<PainterVertex> strip;
  // 1051 pairs make 2102 vertices and so 2100 triangles. A step is 60 / 1050 = 0.057 pixels, or
  // 17.5 steps to a pixel column, and a batch border falls inside the band, where a lost or
  // doubled triangle matters.
  for (int i = 0; i <= 1050; ++i) {
    const float x = 2.0f + 60.0f * static_cast<float>(i) / 1050.0f;
    strip.push_back({x, 4, 0.5f, 1, 0xFF010101});
    strip.push_back({x, 40, 0.5f, 1, 0xFF010101});
  }
  ASSERT_EQ(device->clear(kClearTarget, 0xFF000000, 1.0f, 0), kOk);
  // The strip starts counter-clockwise; a triangle turned the other way would be culled.
  device->setRenderState(RenderState::CullMode, Cull::Cw);
  // Source and target are added unscaled, so a pixel drawn twice would show 0x020202 and a missed
  // one would stay black.
  device->setRenderState(RenderState::AlphaBlendEnable, true);
  device->setRenderState(RenderState::SrcBlend, Blend::One);
  device->setRenderState(RenderState::DestBlend, Blend::One);
  device->setVertexShader(kPainterFvf);
  device->setStreamSource(0, fill(*device, strip), sizeof(PainterVertex));
  ASSERT_EQ(device->beginScene(), kOk);
  ASSERT_EQ(device->drawPrimitive(PrimitiveType::TriangleStrip, 0, 2100), kOk);
  ASSERT_EQ(device->endScene(), kOk);
  ASSERT_EQ(device->present(), kOk);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool inside = x >= 2 && x < 62 && y >= 4 && y < 40;
      ASSERT_EQ(window.pixel(x, y), inside ? 0xFF010101u : 0xFF000000u) << x << "," << y;
    }
}

TEST_F(DrawFixture, DrawPrimitiveChecksItsInputs) {
  const std::vector<PainterVertex> three = {{0, 0, 0, 1, 0}, {8, 0, 0, 1, 0}, {0, 8, 0, 1, 0}};
  const auto buffer = fill(*device, three);
  device->setVertexShader(kPainterFvf);
  EXPECT_EQ(device->drawPrimitive(PrimitiveType::TriangleList, 0, 1), kInvalidCall) << "outside a scene";
  ASSERT_EQ(device->beginScene(), kOk);
  EXPECT_EQ(device->drawPrimitive(PrimitiveType::TriangleList, 0, 1), kInvalidCall) << "no stream";

  device->setStreamSource(0, buffer, sizeof(PainterVertex));
  EXPECT_EQ(device->drawPrimitive(PrimitiveType::TriangleList, 0, 1), kOk);
  EXPECT_EQ(device->drawPrimitive(PrimitiveType::TriangleList, 0, 0), kOk) << "nothing to draw";
  // The buffer holds vertices 0 to 2, and a triangle starting at 1 would need a fourth.
  EXPECT_EQ(device->drawPrimitive(PrimitiveType::TriangleList, 1, 1), kInvalidCall) << "past the end";
  // 3 * 0xFFFFFFFF does not fit 32 bits, so the range check must not wrap round to a small number.
  EXPECT_EQ(device->drawPrimitive(PrimitiveType::TriangleList, 0xFFFFFFFFu, 0xFFFFFFFFu), kInvalidCall);
  EXPECT_EQ(device->drawPrimitive(PrimitiveType::LineList, 0, 1), kInvalidCall);
  EXPECT_EQ(device->drawPrimitive(PrimitiveType::PointList, 0, 1), kInvalidCall);

  std::uint8_t* data = nullptr;
  // The stream is refused as long as it is locked; it is unlocked again so that the checks below
  // fail for their own reasons.
  ASSERT_EQ(buffer->lock(0, 0, &data, 0), kOk);
  EXPECT_EQ(device->drawPrimitive(PrimitiveType::TriangleList, 0, 1), kInvalidCall) << "locked stream";
  ASSERT_EQ(buffer->unlock(), kOk);

  device->setVertexShader(kGlyphFvf);
  EXPECT_EQ(device->drawPrimitive(PrimitiveType::TriangleList, 0, 1), kInvalidCall) << "stride below 28";
  // A position without rhw and a colour take 12 + 4 = 16 bytes, so the stride fits and the format
  // is what gets refused: the vertices have to be in screen coordinates already.
  device->setVertexShader(kFvfXyz | kFvfDiffuse);
  device->setStreamSource(0, buffer, 16);
  EXPECT_EQ(device->drawPrimitive(PrimitiveType::TriangleList, 0, 1), kInvalidCall) << "untransformed";
  EXPECT_EQ(device->setPixelShader(1), kInvalidCall);
  EXPECT_EQ(device->setStreamSource(16, buffer, 20), kInvalidCall);
  EXPECT_EQ(device->setTexture(8, nullptr), kInvalidCall);
  // kRenderStateCount is the first number past the accepted range; below it even a number without
  // a name is stored, as the next test shows with 250.
  EXPECT_EQ(device->setRenderState(static_cast<RenderState>(kRenderStateCount), 1u), kInvalidCall);
  EXPECT_EQ(device->setTextureStageState(0, static_cast<TextureStageState>(40), 1u), kInvalidCall);
  ASSERT_EQ(device->endScene(), kOk);
}

TEST_F(DrawFixture, UnknownStatesAreKeptAndIgnored) {
  EXPECT_EQ(device->setRenderState(static_cast<RenderState>(250), 0xDEADBEEFu), kOk);
  EXPECT_EQ(device->getRenderState(static_cast<RenderState>(250)), 0xDEADBEEFu);
  EXPECT_EQ(device->setTextureStageState(3, static_cast<TextureStageState>(31), 7u), kOk);
  EXPECT_EQ(device->getTextureStageState(3, static_cast<TextureStageState>(31)), 7u);
  // These two are accepted but must leave the drawing alone: the triangle comes out in its plain
  // red.
  device->setRenderState(RenderState::FogEnable, true);
  device->setRenderState(RenderState::EdgeAntialias, true);
  device->setRenderState(RenderState::CullMode, Cull::None);
  device->setVertexShader(kPainterFvf);
  const std::vector<PainterVertex> tri = {{0, 0, 0, 1, 0xFFFF0000}, {8, 0, 0, 1, 0xFFFF0000}, {0, 8, 0, 1, 0xFFFF0000}};
  device->setStreamSource(0, fill(*device, tri), sizeof(PainterVertex));
  ASSERT_EQ(device->beginScene(), kOk);
  EXPECT_EQ(device->drawPrimitive(PrimitiveType::TriangleList, 0, 1), kOk);
  ASSERT_EQ(device->endScene(), kOk);
  EXPECT_EQ(shown(1, 1), 0xFFFF0000u);
}

TEST(VertexBufferLocks, RangesAreCheckedAndDiscardForgetsTheContent) {
  std::shared_ptr<VertexBuffer> buffer;
  ASSERT_EQ(VertexBuffer::create(64, kUsageWriteOnly | kUsageDynamic, kGlyphFvf, Pool::Default, &buffer), kOk);
  EXPECT_EQ(buffer->getDesc().size, 64u);
  EXPECT_EQ(buffer->getDesc().fvf, kGlyphFvf);
  std::uint8_t* data = nullptr;
  // 60 + 8 = 68 runs past the 64 bytes, and offset 65 is past the end even with size 0.
  EXPECT_EQ(buffer->lock(60, 8, &data, 0), kInvalidCall);
  EXPECT_EQ(buffer->lock(65, 0, &data, 0), kInvalidCall);
  ASSERT_EQ(buffer->lock(16, 0, &data, 0), kOk);
  EXPECT_EQ(data, buffer->bytes() + 16) << "size 0 reaches to the end";
  // From offset 16 to the end there are 64 - 16 = 48 bytes; byte 20, read after the next lock, is
  // one of them.
  std::memset(data, 0x11, 48);
  EXPECT_EQ(buffer->lock(0, 0, &data, 0), kInvalidCall) << "already locked";
  ASSERT_EQ(buffer->unlock(), kOk);
  EXPECT_EQ(buffer->unlock(), kInvalidCall);

  ASSERT_EQ(buffer->lock(0, 0, &data, 0), kOk);
  EXPECT_EQ(data[20], 0x11) << "a plain lock keeps the content";
  ASSERT_EQ(buffer->unlock(), kOk);
  // Discarding fills the memory with 0xCD, so a user who counts on the old content gets a plainly
  // wrong value instead of a stale one that happens to fit.
  ASSERT_EQ(buffer->lock(0, 0, &data, kLockDiscard), kOk);
  EXPECT_EQ(data[20], 0xCD) << "a discarding lock does not";
  ASSERT_EQ(buffer->unlock(), kOk);

  EXPECT_EQ(VertexBuffer::create(0, 0, 0, Pool::Default, &buffer), kInvalidCall);
  EXPECT_EQ(VertexBuffer::create(kMaxVertexBufferBytes + 1, 0, 0, Pool::Default, &buffer), kInvalidCall);
}

}  // namespace
}  // namespace marivelle::gfx
