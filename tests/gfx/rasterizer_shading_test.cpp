// What the renderer writes into covered pixels: interpolated colours, texture sampling and
// the stage operations, the alpha test, blending, culling and depth.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "gfx/rasterizer.h"
#include "tests/gfx/raster_canvas.h"

namespace marivelle::gfx {
namespace {

using testing::Canvas;
using testing::quad;
using testing::vertex;

// Passes the vertex colour and alpha straight through: SelectArg1 ignores the second argument, and
// both first arguments are the diffuse value. Culling is off, so a test need not care about its
// triangles' winding. Fields not set here keep RasterState's defaults, and each test changes its
// own copy for the feature it exercises.
RasterState untextured() {
  RasterState s;
  s.cull = Cull::None;
  s.colorOp = TextureOp::SelectArg1;
  s.colorArg1 = kTaDiffuse;
  s.alphaOp = TextureOp::SelectArg1;
  s.alphaArg1 = kTaDiffuse;
  return s;
}

// Builds on untextured() and redirects both first arguments to the texture. SelectArg1 stays in
// force, so the diffuse colour has no influence until a caller changes the operation, as the
// modulate test does. One filter serves both directions; the minification test overrides minFilter
// afterwards.
RasterState textureOnly(TextureFilter filter, TextureAddress address) {
  RasterState s = untextured();
  s.colorArg1 = kTaTexture;
  s.alphaArg1 = kTaTexture;
  s.magFilter = s.minFilter = filter;
  s.addressU = s.addressV = address;
  return s;
}

// The four corner colours lie on one plane, red = x and green = 255 * (1 - y/3), so the expected
// value is the same whichever of the two triangles covers a pixel. The shared diagonal crosses row
// 1 at x = 170 and row 2 at x = 85, so the sampled columns fall on both sides of it.
TEST(Shading, ColourRampsAcrossTheTriangleInScreenSpace) {
  Canvas canvas(256, 4);
  // Red 0 at x = 0 and 255 at x = 255: one step per pixel; green falls over the rows.
  const std::vector<RasterVertex> ramp = {
      vertex(0, 0, 0xFF00FF00), vertex(255, 0, 0xFFFFFF00), vertex(0, 3, 0xFF000000),
      vertex(0, 3, 0xFF000000), vertex(255, 0, 0xFFFFFF00), vertex(255, 3, 0xFFFF0000)};
  drawTriangleList(canvas.target(), untextured(), nullptr, ramp);
  // Pixel centres sit on integer coordinates, so x = 0 lies on the left edge and is drawn, and 254
  // is the last covered column.
  for (int x : {0, 1, 17, 128, 200, 254}) {
    EXPECT_EQ(canvas.at(x, 0), 0xFF00FF00u | (std::uint32_t(x) << 16)) << x;
    EXPECT_EQ(canvas.at(x, 1), 0xFF00AA00u | (std::uint32_t(x) << 16)) << x;  // 255 * 2/3
    EXPECT_EQ(canvas.at(x, 2), 0xFF005500u | (std::uint32_t(x) << 16)) << x;  // 255 * 1/3
  }
  // Column 255 lies exactly on the right edge, so it still holds the canvas's default opaque black
  // fill.
  EXPECT_EQ(canvas.at(255, 0), 0xFF000000u) << "the right edge is not drawn";
}

// The centroid of (0,0), (30,0) and (0,30) is (10,10), where each vertex weighs one third: 255 / 3
// = 85 = 0x55 in every colour channel.
TEST(Shading, ThreeVertexColoursMeetAtTheCentroid) {
  Canvas canvas(32, 32);
  // The third vertex has alpha 0, yet its blue counts in full because blending is not switched on,
  // and the expected top byte stays 0xFF because this canvas does not keep alpha.
  const std::vector<RasterVertex> tri = {vertex(0, 0, 0xFFFF0000), vertex(30, 0, 0xFF00FF00),
                                         vertex(0, 30, 0x000000FF)};
  drawTriangleList(canvas.target(), untextured(), nullptr, tri);
  EXPECT_EQ(canvas.at(0, 0), 0xFFFF0000u);
  EXPECT_EQ(canvas.at(10, 10), 0xFF555555u);
  EXPECT_EQ(canvas.at(15, 0), 0xFF808000u);  // halfway along the top edge: 127.5 rounds up
  // 20 + 20 = 40 is beyond the slanted edge x + y = 30.
  EXPECT_EQ(canvas.at(20, 20), 0xFF000000u) << "outside: untouched";

  // The same triangle goes onto a fresh canvas, so nothing from the smooth pass can satisfy the
  // check. Pixel (10,10) would be 0x555555 if the colours were still interpolated.
  Canvas flat(32, 32);
  RasterState s = untextured();
  s.shade = ShadeMode::Flat;
  drawTriangleList(flat.target(), s, nullptr, tri);
  EXPECT_EQ(flat.at(10, 10), 0xFFFF0000u) << "flat shading takes the first vertex";
}

struct BlendCase {
  std::string name;
  Blend src, dest;
  // The source becomes the quad's vertex colour and the target the canvas's initial fill.
  std::uint32_t source, target;  // ARGB
  bool keepsAlpha;
  // The whole 32-bit word is compared, so the top byte must be 0xFF in the cases where keepsAlpha
  // is false.
  std::uint32_t expected;
  friend void PrintTo(const BlendCase& c, std::ostream* os) { *os << c.name; }
};

class Blending : public ::testing::TestWithParam<BlendCase> {};

// The quad runs from -0.5 to 3.5, so it covers all 16 pixel centres with none on an outer edge.
// The pixel read, (1,2), lies on the diagonal x + y = 3 shared by the two triangles; drawing it
// twice would blend twice and change results such as the half-alpha one.
TEST_P(Blending, MixesSourceAndTargetWithRounding) {
  const BlendCase& c = GetParam();
  Canvas canvas(4, 4, c.target, c.keepsAlpha);
  RasterState s = untextured();
  s.alphaBlendEnable = true;
  s.srcBlend = c.src;
  s.destBlend = c.dest;
  drawTriangleList(canvas.target(), s, nullptr, quad(-0.5f, -0.5f, 3.5f, 3.5f, c.source));
  EXPECT_EQ(canvas.at(1, 2), c.expected) << std::hex << canvas.at(1, 2);
}

// OneOneSaturates shows the clamp: red 0xFF + 0x20 stays at 0xFF, while green 0x80 + 0x40 = 0xC0
// and blue 0 + 0x60 = 0x60. OneZeroReplaces has a source alpha of 0x10 to show that factor One
// ignores it.
INSTANTIATE_TEST_SUITE_P(
    Factors, Blending,
    ::testing::Values(
        // (255*128 + 32*127) / 255 = 143.9, (128*128 + 64*127) / 255 = 96.1, 96*127/255 = 47.8
        BlendCase{"HalfAlphaOver", Blend::SrcAlpha, Blend::InvSrcAlpha, 0x80FF8000, 0xFF204060, false, 0xFF906030},
        BlendCase{"TransparentKeepsTarget", Blend::SrcAlpha, Blend::InvSrcAlpha, 0x00FF8000, 0xFF204060, false,
                  0xFF204060},
        BlendCase{"OpaqueReplaces", Blend::SrcAlpha, Blend::InvSrcAlpha, 0xFFFF8000, 0xFF204060, false, 0xFFFF8000},
        BlendCase{"OneZeroReplaces", Blend::One, Blend::Zero, 0x10FF8000, 0xFF204060, false, 0xFFFF8000},
        BlendCase{"ZeroOneKeeps", Blend::Zero, Blend::One, 0x80FF8000, 0xFF204060, false, 0xFF204060},
        BlendCase{"OneOneSaturates", Blend::One, Blend::One, 0x80FF8000, 0xFF204060, false, 0xFFFFC060},
        // The alpha channel is blended too where the target keeps it: (128*128 + 64*127) / 255 = 96.
        BlendCase{"AlphaTargetBlendsAlpha", Blend::SrcAlpha, Blend::InvSrcAlpha, 0x80FF8000, 0x40204060, true,
                  0x60906030},
        // A widget face at level 0.5 over black: 170*127/255 = 84.7, 221*127/255 = 110.1, 204*127/255 = 101.6.
        BlendCase{"ButtonFaceOverBlack", Blend::SrcAlpha, Blend::InvSrcAlpha, 0x7FAADDCC, 0xFF000000, false,
                  0xFF556E66}),
    [](const auto& info) { return info.param.name; });

struct AlphaTestCase {
  std::string name;
  Cmp func;
  // The reference is wider than a byte on purpose, so a case can set bits above the low eight. The
  // alpha must fit in 8 bits because the test shifts it into the top byte.
  std::uint32_t ref, alpha;
  bool passes;
  friend void PrintTo(const AlphaTestCase& c, std::ostream* os) { *os << c.name; }
};

class AlphaTest : public ::testing::TestWithParam<AlphaTestCase> {};

TEST_P(AlphaTest, DecidesBeforeBlending) {
  const AlphaTestCase& c = GetParam();
  Canvas canvas(4, 4, 0xFF123456);
  RasterState s = untextured();
  s.alphaTestEnable = true;
  s.alphaFunc = c.func;
  s.alphaRef = c.ref;
  s.alphaBlendEnable = true;
  s.srcBlend = Blend::One;  // a pixel that passes replaces the target, whatever its alpha
  s.destBlend = Blend::Zero;
  // Alpha 7, for example, gives 0x07ABCDEF. The colour bits are the same in every case, so the
  // outcome depends on alpha alone.
  const std::uint32_t colour = (c.alpha << 24) | 0xABCDEF;
  drawTriangleList(canvas.target(), s, nullptr, quad(-0.5f, -0.5f, 3.5f, 3.5f, colour));
  // The two outcomes differ in colour, so the top byte, which this canvas does not keep, is left
  // out of the comparison.
  EXPECT_EQ(canvas.rgb(2, 2), c.passes ? 0xABCDEFu : 0x123456u);
}

// Reference 0x108 is 264, which alpha 8 could not reach; masked to its low byte it is 8, and 8 >=
// 8 passes. The pairs 7 and 8 against 8 pin down which comparisons include equality.
INSTANTIATE_TEST_SUITE_P(
    Functions, AlphaTest,
    ::testing::Values(AlphaTestCase{"SevenBelowEight", Cmp::GreaterEqual, 8, 7, false},
                      AlphaTestCase{"EightReachesEight", Cmp::GreaterEqual, 8, 8, true},
                      AlphaTestCase{"OpaqueGlyph", Cmp::GreaterEqual, 8, 255, true},
                      AlphaTestCase{"GreaterIsStrict", Cmp::Greater, 8, 8, false},
                      AlphaTestCase{"Less", Cmp::Less, 8, 7, true},
                      AlphaTestCase{"Equal", Cmp::Equal, 8, 8, true},
                      AlphaTestCase{"Never", Cmp::Never, 0, 255, false},
                      AlphaTestCase{"AlwaysEvenTransparent", Cmp::Always, 8, 0, true},
                      AlphaTestCase{"OnlyTheLowByteOfTheReference", Cmp::GreaterEqual, 0x108, 8, true}),
    [](const auto& info) { return info.param.name; });

// A 2 x 2 texture (red, green / blue, white) over 4 x 4 pixels: each texel covers 2 x 2
// pixel centres, so point sampling repeats texels and bilinear sampling mixes them by
// quarters at known weights.
struct SamplingCase {
  std::string name;
  TextureFilter filter;
  TextureAddress address;
  // The pixel to read back, not a texture coordinate.
  int x, y;
  std::uint32_t expected;
  friend void PrintTo(const SamplingCase& c, std::ostream* os) { *os << c.name; }
};

class Sampling : public ::testing::TestWithParam<SamplingCase> {};

// Texture coordinates run from 0 to 1 between -0.5 and 3.5, so pixel x has u = (x + 0.5) / 4, and
// its position among texel centres is 2u - 0.5. Pixel 1 gives 0.25. Pixel 0 gives -0.25, a quarter
// of the way towards texel -1: wrapping turns that into texel 1, hence the same mix as pixel 1,
// while clamping turns it into texel 0.
TEST_P(Sampling, GivesTheExpectedTexelMix) {
  const SamplingCase& c = GetParam();
  // Texels are stored row by row: red and green on top, blue and white below.
  const std::uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  const RasterTexture texture{texels, 2, 2};
  // The canvas keeps alpha so that the sampled alpha is compared too.
  Canvas canvas(4, 4, 0xFF000000, true);
  drawTriangleList(canvas.target(), textureOnly(c.filter, c.address), &texture, quad(-0.5f, -0.5f, 3.5f, 3.5f));
  EXPECT_EQ(canvas.at(c.x, c.y), c.expected) << std::hex << canvas.at(c.x, c.y);
}

// Linear at pixel 1: texel-space 0.25, weights 3/4 and 1/4 each way:
//   red 255 * (9 + 1)/16 = 159.4, green and blue 255 * (3 + 1)/16 = 63.75.
// Pixel 2: 0.75, weights 1/4 and 3/4: red 159.4, green and blue 255 * (3 + 9)/16 = 191.25.
// Pixel (2, 1): red 255 * (3 + 3)/16 = 95.6, green 255 * (9 + 3)/16 = 191.25, blue 255 * (1 + 3)/16.
INSTANTIATE_TEST_SUITE_P(
    Filters, Sampling,
    ::testing::Values(SamplingCase{"PointTopLeft", TextureFilter::Point, TextureAddress::Wrap, 1, 1, 0xFFFF0000},
                      SamplingCase{"PointTopRight", TextureFilter::Point, TextureAddress::Wrap, 2, 0, 0xFF00FF00},
                      SamplingCase{"PointBottomLeft", TextureFilter::Point, TextureAddress::Wrap, 1, 3, 0xFF0000FF},
                      SamplingCase{"PointBottomRight", TextureFilter::Point, TextureAddress::Clamp, 3, 2, 0xFFFFFFFF},
                      SamplingCase{"NoneIsPoint", TextureFilter::None, TextureAddress::Wrap, 2, 2, 0xFFFFFFFF},
                      SamplingCase{"LinearQuarter", TextureFilter::Linear, TextureAddress::Wrap, 1, 1, 0xFF9F4040},
                      SamplingCase{"LinearThreeQuarters", TextureFilter::Linear, TextureAddress::Wrap, 2, 2,
                                   0xFF9FBFBF},
                      SamplingCase{"LinearMixedRowAndColumn", TextureFilter::Linear, TextureAddress::Clamp, 2, 1,
                                   0xFF60BF40},
                      // At the edge, wrapping mixes in the opposite texels; clamping repeats the edge.
                      SamplingCase{"LinearWrapsAtTheEdge", TextureFilter::Linear, TextureAddress::Wrap, 0, 0,
                                   0xFF9F4040},
                      SamplingCase{"LinearClampsAtTheEdge", TextureFilter::Linear, TextureAddress::Clamp, 0, 0,
                                   0xFFFF0000},
                      SamplingCase{"LinearClampsAtTheFarEdge", TextureFilter::Linear, TextureAddress::Clamp, 3, 3,
                                   0xFFFFFFFF}),
    [](const auto& info) { return info.param.name; });

// At pixel 0, u = 0.25, which is 1.0 in texels. Linear filtering weighs texels 0 and 1 equally,
// and 127.5 rounds up to 0x80; point sampling takes texel 1, which is white.
TEST(Shading, MinificationUsesTheMinFilter) {
  // Columns black, white, black, white squeezed onto 2 pixels: each centre falls halfway
  // between a black and a white texel.
  std::uint32_t texels[16];
  // The row width is even, so the parity of the index is the parity of the column and all rows are
  // alike; the vertical position cannot affect the result.
  for (int i = 0; i < 16; ++i) texels[i] = (i % 2) ? 0xFFFFFFFF : 0xFF000000;
  const RasterTexture texture{texels, 4, 4};
  for (auto [minFilter, expected] : {std::pair{TextureFilter::Linear, 0xFF808080u},
                                     std::pair{TextureFilter::Point, 0xFFFFFFFFu}}) {
    // The magnification filter is fixed at Point, so using it by mistake would give white in the
    // Linear case as well.
    RasterState s = textureOnly(TextureFilter::Point, TextureAddress::Clamp);
    s.minFilter = minFilter;
    Canvas canvas(2, 2, 0xFF000000, true);
    drawTriangleList(canvas.target(), s, &texture, quad(-0.5f, -0.5f, 1.5f, 1.5f));
    EXPECT_EQ(canvas.at(0, 0), expected);
  }
}

// The texture is a single texel, so coordinates, filter and addressing cannot matter and just the
// multiplication is tested.
TEST(Shading, ModulateMultipliesTextureAndDiffuse) {
  // 0x8F8F in A4R4G4B4 is (136, 255, 136, 255); with diffuse (192, 128, 96, 64):
  // a 136*192/255 = 102.4, r 128, g 136*96/255 = 51.2, b 64.
  const std::uint32_t texel = 0x88FF88FF;
  const RasterTexture texture{&texel, 1, 1};
  RasterState s = textureOnly(TextureFilter::Point, TextureAddress::Wrap);
  s.colorOp = s.alphaOp = TextureOp::Modulate;
  // The first arguments are still the texture, as textureOnly() set them.
  s.colorArg2 = s.alphaArg2 = kTaDiffuse;
  // Keeping alpha makes the product 102.4, stored as 0x66, visible in the top byte.
  Canvas canvas(4, 4, 0xFF000000, true);
  drawTriangleList(canvas.target(), s, &texture, quad(-0.5f, -0.5f, 3.5f, 3.5f, 0xC0806040));
  EXPECT_EQ(canvas.at(1, 1), 0x66803340u);
}

TEST(Shading, WithoutATextureTheVertexColourAndAlphaShow) {
  // The device's default stage multiplies by the texture and selects its alpha; with no
  // texture bound the painter's flat triangles must still show their own colour and alpha.
  Canvas canvas(4, 4, 0xFF000000, true);
  RasterState s;  // defaults: colour texture x current, alpha texture
  s.cull = Cull::None;
  drawTriangleList(canvas.target(), s, nullptr, quad(-0.5f, -0.5f, 3.5f, 3.5f, 0x7FAADDCC));
  EXPECT_EQ(canvas.at(2, 2), 0x7FAADDCCu);
}

// Neither the source alpha 0x12 nor the fill's 0x00 is 0xFF, so the expected top byte can come
// only from the draw forcing it.
TEST(Shading, TheXByteIsOpaqueOnXTargets) {
  Canvas canvas(4, 4, 0x00000000, false);
  drawTriangleList(canvas.target(), untextured(), nullptr, quad(-0.5f, -0.5f, 3.5f, 3.5f, 0x12345678));
  EXPECT_EQ(canvas.at(0, 0), 0xFF345678u);
}

struct CullCase {
  std::string name;
  Cull cull;
  bool clockwiseDrawn, counterClockwiseDrawn;
  friend void PrintTo(const CullCase& c, std::ostream* os) { *os << c.name; }
};

class Culling : public ::testing::TestWithParam<CullCase> {};

// Pixel (1,1) lies well inside both triangles, so whether it turns from the black fill to the
// default white vertex colour depends on culling alone.
TEST_P(Culling, RemovesTheNamedWinding) {
  const CullCase& c = GetParam();
  RasterState s = untextured();
  s.cull = c.cull;
  // y grows downwards: right along the top, then down-left is clockwise on screen.
  const std::vector<RasterVertex> clockwise = {vertex(0, 0), vertex(8, 0), vertex(0, 8)};
  // The same corners with the last two exchanged, which reverses the winding and nothing else.
  const std::vector<RasterVertex> counterClockwise = {vertex(0, 0), vertex(0, 8), vertex(8, 0)};
  Canvas a(8, 8), b(8, 8);
  drawTriangleList(a.target(), s, nullptr, clockwise);
  drawTriangleList(b.target(), s, nullptr, counterClockwise);
  EXPECT_EQ(a.at(1, 1) == 0xFFFFFFFFu, c.clockwiseDrawn);
  EXPECT_EQ(b.at(1, 1) == 0xFFFFFFFFu, c.counterClockwiseDrawn);
}

INSTANTIATE_TEST_SUITE_P(Modes, Culling,
                         ::testing::Values(CullCase{"None", Cull::None, true, true},
                                           CullCase{"Clockwise", Cull::Cw, false, true},
                                           CullCase{"CounterClockwise", Cull::Ccw, true, false}),
                         [](const auto& info) { return info.param.name; });

TEST(Shading, DepthTestKeepsTheNearerSurface) {
  Canvas canvas(4, 4);
  // Depth must be enabled before target() is called, because target() hands out a depth buffer
  // only once one has been allocated.
  canvas.enableDepth(1.0f);
  RasterState s = untextured();
  s.zEnable = true;
  // Draws one full-canvas layer at a constant depth. The state is captured by reference, so the
  // later changes to s apply to the layers drawn after them.
  const auto layer = [&](std::uint32_t colour, float z) {
    std::vector<RasterVertex> v = quad(-0.5f, -0.5f, 3.5f, 3.5f, colour);
    for (RasterVertex& q : v) q.z = z;
    drawTriangleList(canvas.target(), s, nullptr, v);
  };
  layer(0xFF0000AA, 0.5f);
  // 0.7 would pass against the clear value of 1.0; it is hidden because the first layer stored
  // 0.5.
  layer(0xFF0000BB, 0.7f);
  EXPECT_EQ(canvas.rgb(1, 1), 0xAAu) << "farther: hidden";
  layer(0xFF0000CC, 0.5f);
  EXPECT_EQ(canvas.rgb(1, 1), 0xCCu) << "equal passes LessEqual";
  // The layer at 0.2 passes but must not store its depth. If it did, the next layer at 0.4 would
  // fail and 0xDD would remain.
  s.zWriteEnable = false;
  layer(0xFF0000DD, 0.2f);
  layer(0xFF0000EE, 0.4f);
  EXPECT_EQ(canvas.rgb(1, 1), 0xEEu) << "without depth writes the depth stays at 0.5";
  // 0.9 is behind the stored 0.5, so this layer shows only if the comparison is skipped
  // altogether.
  s.zEnable = false;
  layer(0xFF0000FF, 0.9f);
  EXPECT_EQ(canvas.rgb(1, 1), 0xFFu) << "no depth test";
}

// The triangle is vastly larger than the canvas but within the accepted coordinate range, and it
// contains every pixel. The return value counts the pixels drawn: 16 * 16 = 256. All vertices
// share one colour, so interpolation with such large edges must still give exactly that colour.
TEST(Shading, LargeTrianglesAreClippedToTheTarget) {
  Canvas canvas(16, 16, 0xFF000000);
  const std::vector<RasterVertex> huge = {vertex(-1e5f, -1e5f, 0xFF00FF00), vertex(1e5f, -1e5f, 0xFF00FF00),
                                          vertex(0, 1e5f, 0xFF00FF00)};
  EXPECT_EQ(drawTriangleList(canvas.target(), untextured(), nullptr, huge), 256u);
  // The two bottom corners are checked because the triangle narrows downwards.
  EXPECT_EQ(canvas.at(0, 15), 0xFF00FF00u);
  EXPECT_EQ(canvas.at(15, 15), 0xFF00FF00u);
  // Clipping at the right edge shows here: a row that ran on past its last pixel would overwrite
  // the padding bytes.
  EXPECT_TRUE(canvas.paddingIntact());
}

}  // namespace
}  // namespace marivelle::gfx
