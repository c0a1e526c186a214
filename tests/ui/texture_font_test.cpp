// The texture font on the fixed bitmap font: the atlas it builds, what it measures and the
// pixels, batches and device state of drawing.

#include "ui/texture_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/ui/scene_fixture.h"
#include "ui/widget_painter.h"

namespace marivelle::ui {
namespace {

using testing::fixedFontDrawing;
using testing::GreyImage;
using testing::Scene;

// Draws text through a software device into a window in memory and compares the result, pixel by
// pixel, with the same text drawn directly by the fixed bitmap font. As both sides use that font,
// no reference pictures are needed. A texture font draws only after createDeviceResources and then
// createVolatileResources; Scene::makeFont calls both, while the life-cycle tests call them by
// hand. Other tests look at the atlas, the vertex buffer and the device's states directly.
constexpr std::uint32_t kBlack = 0x000000;
// Has full alpha, as it is a drawing colour. kBlack needs none: it serves as background and for
// comparison with pixels whose fourth byte is cleared.
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// The glyph's rectangle in atlas pixels.
Rect atlasRect(const TextureFont& font, char c) {
  // The table starts at the space, code 32, so 'A' (65) is entry 33. Coordinates are fractions of
  // the texture's side; the side is a power of two, so a fraction such as 17/256 is exact in a
  // float and truncating gives the pixel back.
  const GlyphCoords& g = font.glyphCoords()[static_cast<unsigned char>(c) - 32];
  const auto w = static_cast<float>(font.textureWidth());
  const auto h = static_cast<float>(font.textureHeight());
  return {static_cast<int>(g.left * w), static_cast<int>(g.top * h), static_cast<int>(g.right * w),
          static_cast<int>(g.bottom * h)};
}

// Expects the frame's pixels at (x, y) onwards to be `drawing` in white over black.
void expectDrawn(const Scene& scene, int x, int y, const GreyImage& drawing,
                 const std::string& what) {
  // Every wrong pixel is counted, but only the first five are printed, so text that is off by one
  // pixel doesn't flood the log.
  int mismatches = 0;
  for (int row = 0; row < drawing.height; ++row)
    for (int column = 0; column < drawing.width; ++column) {
      const std::uint32_t expected = drawing.at(column, row) == 255 ? 0xFFFFFF : kBlack;
      if (scene.pixel(x + column, y + row) != expected && ++mismatches <= 5)
        ADD_FAILURE() << what << ": pixel (" << x + column << ", " << y + row << ") is 0x"
                      << std::hex << scene.pixel(x + column, y + row) << ", expected 0x"
                      << expected;
    }
  EXPECT_EQ(mismatches, 0) << what;
}

TEST(TextureFontAtlas, IsSquareAndGrowsWithThePointSize) {
  struct Case {
    std::uint32_t points;
    int side;
  };
  // The sizes sit on both sides of each step: 20 points still fit a side of 256 and 21 need 512;
  // 40 still fit 512 and 41 need 1024.
  for (const Case c : {Case{8, 256}, Case{20, 256}, Case{21, 512}, Case{40, 512}, Case{41, 1024}}) {
    Scene scene(64, 48);
    const auto font = scene.makeFont(c.points);
    EXPECT_EQ(font->textureWidth(), c.side) << c.points << " points";
    EXPECT_EQ(font->textureHeight(), c.side) << c.points << " points";
    EXPECT_EQ(font->textScale(), 1.0f);
    gfx::SurfaceDesc desc;
    ASSERT_EQ(font->glyphTexture()->getLevelDesc(0, &desc), gfx::kOk);
    EXPECT_EQ(desc.format, gfx::Format::A4R4G4B4);
    EXPECT_EQ(desc.width, c.side);
  }
}

TEST(TextureFontAtlas, PacksTheGlyphsInRowsOnePixelApart) {
  Scene scene(64, 48);
  const auto font = scene.makeFont();
  const gfx::FixedFont fixed(1, false);
  // Each glyph is checked against the one before it, so the loop has to go through the characters
  // in atlas order.
  Rect previous{};
  for (char c = 32; c <= 126; ++c) {
    const Rect r = atlasRect(*font, c);
    const platform::TextCell cell = fixed.measure(std::string(1, c));
    EXPECT_EQ(r.right - r.left, cell.width) << c;
    EXPECT_EQ(r.bottom - r.top, cell.height) << c;
    if (c == 32) {
      EXPECT_EQ(r, (Rect{0, 0, cell.width, cell.height}));
    } else if (previous.right + 1 + cell.width + 1 > font->textureWidth()) {
      // A glyph stays on the row only if it fits with a pixel to spare on either side. On a side
      // of 256 with a glyph 6 wide, a previous right edge of 248 gives 248 + 1 + 6 + 1 = 256 and
      // it stays; 249 makes it wrap.
      EXPECT_EQ(r.left, 0) << c << " starts a new row";
      EXPECT_EQ(r.top, previous.top + cell.height + 1) << c;
    } else {
      // The right edge is exclusive, so adding 1 leaves exactly one empty column.
      EXPECT_EQ(r.left, previous.right + 1) << c;
      EXPECT_EQ(r.top, previous.top) << c;
    }
    previous = r;
  }
  // Makes sure the new-row branch above was exercised at all.
  EXPECT_GT(previous.top, 0) << "the glyphs fill more than one row";
  // '~' (126) is entry 94, so this is the one after the last glyph. It has no width.
  const GlyphCoords& unused = font->glyphCoords()[95];
  EXPECT_EQ(unused.right - unused.left, 0.0f);
}

TEST(TextureFontAtlas, HoldsEachGlyphAsWhiteCoverageAndNothingElse) {
  Scene scene(64, 48);
  const auto font = scene.makeFont();
  const int side = font->textureWidth();
  std::vector<std::uint16_t> texels(std::size_t(side) * side);
  gfx::LockedRect locked;
  ASSERT_EQ(font->glyphTexture()->lockRect(0, &locked), gfx::kOk);
  // Copied row by row, since a locked row may be longer in memory than its 2 * side bytes of
  // texels.
  for (int y = 0; y < side; ++y)
    std::memcpy(&texels[std::size_t(y) * side], locked.bits + y * locked.pitch, 2 * side);
  ASSERT_EQ(font->glyphTexture()->unlockRect(0), gfx::kOk);

  // Marks the texels that belong to some glyph, so the last loop can require all others to be
  // empty.
  std::vector<bool> inGlyph(texels.size(), false);
  for (char c = 32; c <= 126; ++c) {
    const Rect r = atlasRect(*font, c);
    const GreyImage drawing = fixedFontDrawing(std::string(1, c));
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        inGlyph[std::size_t(y) * side + x] = true;
        const std::uint16_t expected = drawing.at(x - r.left, y - r.top) == 255 ? 0xFFFF : 0x0000;
        ASSERT_EQ(texels[std::size_t(y) * side + x], expected)
            << "'" << c << "' at " << x << ", " << y;
      }
  }
  // Ink between the cells could bleed into neighbouring glyphs when the texture is drawn filtered.
  for (std::size_t i = 0; i < texels.size(); ++i) {
    if (!inGlyph[i]) {
      ASSERT_EQ(texels[i], 0) << "texel " << i % side << ", " << i / side << " lies between glyphs";
    }
  }
}

TEST(TextureFontAtlas, KeepsFourBitsOfCoverage) {
  struct Case {
    std::uint8_t blue;
    std::uint16_t texel;
  };
  // Only the upper four bits count, and they become the alpha: 0x8C gives 8 and the texel 0x8FFF,
  // with the colour fully white. The lower bits are dropped, not rounded, so 0x0F has no coverage
  // left and its texel is 0 throughout.
  for (const Case c : {Case{0x00, 0x0000}, Case{0x0F, 0x0000}, Case{0x10, 0x1FFF},
                       Case{0x8C, 0x8FFF}, Case{0xF0, 0xFFFF}, Case{0xFF, 0xFFFF}})
    EXPECT_EQ(coverageTexel(c.blue), c.texel) << "blue 0x" << std::hex << int(c.blue);
}

TEST(TextureFontMeasure, GivesTheWidestLineByTheLines) {
  Scene scene(64, 48);
  const auto font = scene.makeFont();
  const auto width = [](std::string_view text) {
    return gfx::FixedFont(1, false).measure(text).width;
  };
  struct Case {
    std::string text;
    TextSize size;
  };
  // The height is 8 for each line, and a line feed at the end opens one more: "abcd\nab\n" has
  // three lines, 24 high, and is as wide as "abcd". Control characters other than the line feed,
  // and codes from 0x7F up, add no width.
  const Case cases[] = {
      {"", {0, 8}},
      {"\n", {0, 16}},
      {"Exit", {width("Exit"), 8}},
      {"Desktop Mode", {width("Desktop Mode"), 8}},
      {"ab\nabcd", {width("abcd"), 16}},
      {"abcd\nab\n", {width("abcd"), 24}},
      {"a\x01\tb\r", {width("ab"), 8}},
      {"x\x80\xFFy", {width("xy"), 8}},
      {"a\x7F", {width("a"), 8}},
  };
  for (const Case& c : cases) {
    TextSize size;
    ASSERT_EQ(font->measureText(c.text, &size), gfx::kOk) << c.text;
    EXPECT_EQ(size.width, c.size.width) << "'" << c.text << "'";
    EXPECT_EQ(size.height, c.size.height) << "'" << c.text << "'";
  }
  // Without a place for the result the call reports failure.
  EXPECT_EQ(font->measureText("Exit", nullptr), gfx::kFail);
}

TEST(TextureFontDraw, ShowsTheRasterisersGlyphsAtThePen) {
  Scene scene(96, 48);
  const auto font = scene.makeFont();
  scene.render(kBlack, [&] { EXPECT_EQ(font->drawText(3, 5, kWhite, "AaZ~ 1g", 0), gfx::kOk); });
  expectDrawn(scene, 3, 5, fixedFontDrawing("AaZ~ 1g"), "AaZ~ 1g");
  // Nothing beside the text: one pixel left and above, and right after the last cell.
  const int end = 3 + fixedFontDrawing("AaZ~ 1g").width;
  // The text covers rows 5 to 12; the loop takes in one more row above and below.
  for (int y = 4; y < 14; ++y) {
    EXPECT_EQ(scene.pixel(2, y), kBlack);
    EXPECT_EQ(scene.pixel(end, y), kBlack);
  }
  for (int x = 2; x < end; ++x) EXPECT_EQ(scene.pixel(x, 4), kBlack);
}

TEST(TextureFontDraw, EmptyTextDrawsNothing) {
  Scene scene(64, 48);
  const auto font = scene.makeFont();
  // A coloured background would also reveal black or transparent quads, which a black one could
  // hide.
  scene.render(0x336699, [&] { EXPECT_EQ(font->drawText(3, 5, kWhite, "", 0), gfx::kOk); });
  const platform::PresentedFrame frame = scene.window.lastFrame();
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) ASSERT_EQ(scene.pixel(x, y), 0x336699u) << x << ", " << y;
}

TEST(TextureFontDraw, ALineFeedGoesBackToTheStartOneLineLower) {
  Scene scene(64, 48);
  const auto font = scene.makeFont();
  scene.render(kBlack, [&] { font->drawText(4, 2, kWhite, "Mode\nExit", 0); });
  expectDrawn(scene, 4, 2, fixedFontDrawing("Mode"), "first line");
  // One line of 8 pixels below the first, 2 + 8 = 10, and back at the starting column 4.
  expectDrawn(scene, 4, 10, fixedFontDrawing("Exit"), "second line");
}

TEST(TextureFontDraw, DrawsFiftyCharactersPerBatch) {
  Scene scene(320, 40);
  const auto font = scene.makeFont();
  // 120 visible characters over three lines; the line feeds and spaces take no vertices.
  const std::string line = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
  // The batch arithmetic below needs exactly 40 characters: 26 letters, 10 digits and 4 more
  // letters.
  ASSERT_EQ(line.size(), 40u);
  const std::string text = line + "\n" + line + " \n" + line;
  scene.render(kBlack, [&] { EXPECT_EQ(font->drawText(1, 1, kWhite, text, 0), gfx::kOk); });
  for (int i = 0; i < 3; ++i)
    expectDrawn(scene, 1, 1 + 8 * i, fixedFontDrawing(line), "line " + std::to_string(i));

  // The last batch is still in the buffer: characters 101 to 120 (the 21st of the third
  // line onwards), and the discarded rest behind them.
  const auto* v = reinterpret_cast<const GlyphVertex*>(font->vertexBuffer()->bytes());
  // The pen stands after the first 20 characters of the line, which started at column 1.
  const int penX = 1 + fixedFontDrawing(line.substr(0, 20)).width;
  // The half pixel is Direct3D 9's usual shift for screen-space vertices, which lines texel
  // centres up with pixel centres.
  EXPECT_EQ(v[1].x, penX - 0.5f) << "first vertex of the last batch: the top-left of character 101";
  EXPECT_EQ(v[1].y, 1 + 16 - 0.5f);
  // Each character takes six vertices, two triangles, so 20 characters fill 0 to 119 and this is
  // the last one.
  EXPECT_EQ(v[119].colour, kWhite);
  // A full batch has 300 vertices, so old data could lie here if the buffer were not discarded
  // between batches.
  const std::uint8_t* rest = font->vertexBuffer()->bytes() + 120 * sizeof(GlyphVertex);
  EXPECT_EQ(rest[0], 0xCD) << "nothing after the twentieth character of the last batch";
}

TEST(TextureFontDraw, AnAtlasLimitedTo128HalvesTheFontAndDrawsItDoubled) {
  // 144 dots per inch: 8 points are 16 pixels, the fixed font at twice its size.
  Scene full(160, 40, 0, 144);
  Scene small(160, 40, 128, 144);
  const auto fullFont = full.makeFont();
  const auto smallFont = small.makeFont();
  EXPECT_EQ(smallFont->textureWidth(), 128);
  EXPECT_EQ(smallFont->textureHeight(), 128);
  // The program's font size is kept by drawing at the inverse: glyphs rendered at half size are
  // stretched to twice their size on the screen.
  EXPECT_EQ(smallFont->textScale(), 0.5f);
  ASSERT_EQ(small.rasterizer.requests().size(), 1u);
  // 8 points at 72 dots per inch are 8 pixels, against 16 at the window's 144.
  EXPECT_EQ(small.rasterizer.requests()[0].dotsPerInchY, 72) << "rendered at half the pixel height";
  EXPECT_EQ(small.rasterizer.requests()[0].face, "Arial");
  EXPECT_EQ(small.rasterizer.requests()[0].pointSize, 8);

  const std::string text = "Desktop Mode\nExit";
  TextSize fullSize, smallSize;
  fullFont->measureText(text, &fullSize);
  smallFont->measureText(text, &smallSize);
  EXPECT_EQ(smallSize.width, fullSize.width) << "measured as drawn";
  EXPECT_EQ(smallSize.height, fullSize.height);
  EXPECT_EQ(smallSize.height, 2 * 16);

  full.render(kBlack, [&] { fullFont->drawText(2, 3, kWhite, text, 0); });
  small.render(kBlack, [&] { smallFont->drawText(2, 3, kWhite, text, 0); });
  expectDrawn(small, 2, 3, fixedFontDrawing("Desktop Mode", 2), "small atlas, first line");
  expectDrawn(small, 2, 19, fixedFontDrawing("Exit", 2), "small atlas, second line");
  // Compares the whole frames, so stray pixels away from the text would show as well.
  EXPECT_EQ(small.window.lastFrame().bgrx, full.window.lastFrame().bgrx);
}

TEST(TextureFontDraw, TintsWithTheColourAndDropsTexelsBelowAlphaEight) {
  struct Case {
    std::uint32_t colour;
    bool drawn;
  };
  // The last two cases lie on either side of the limit. At alpha 7 the white would still lift the
  // background's red from 32 to about 38, so a texel that was not dropped could be told from the
  // plain background.
  for (const Case c : {Case{0xFF40C080, true}, Case{0x80FF0000, true}, Case{0x08FFFFFF, true},
                       Case{0x07FFFFFF, false}}) {
    Scene scene(32, 16);
    const auto font = scene.makeFont();
    scene.render(0x204060, [&] { font->drawText(0, 0, c.colour, "I", 0); });
    // 'I' is inked across its top row from column 1 to 3.
    const std::uint32_t expected = c.drawn ? testing::blend(c.colour, 0x204060) : 0x204060;
    EXPECT_EQ(scene.pixel(2, 0), expected) << std::hex << "colour 0x" << c.colour;
    EXPECT_EQ(scene.pixel(0, 0), 0x204060u) << "uninked texels are transparent";
  }
}

TEST(TextureFontDraw, GivesTheCallersStatesBack) {
  Scene scene(64, 48);
  const auto font = scene.makeFont();
  using R = gfx::RenderState;
  using T = gfx::TextureStageState;
  gfx::Device& d = *scene.device;
  std::shared_ptr<gfx::Texture> theirs;
  ASSERT_EQ(d.createTexture(4, 4, 1, 0, gfx::Format::X8R8G8B8, gfx::Pool::Managed, &theirs),
            gfx::kOk);
  // The caller's own texture and states are put in place before drawing, so that anything the font
  // changes and fails to give back differs from the values read afterwards.
  d.setTexture(0, theirs);
  d.setRenderState(R::AlphaBlendEnable, 0u);
  d.setRenderState(R::AlphaTestEnable, 0u);
  d.setRenderState(R::ZEnable, gfx::ZBufferType::True);
  d.setRenderState(R::CullMode, gfx::Cull::None);
  d.setRenderState(R::SrcBlend, gfx::Blend::One);
  d.setTextureStageState(0, T::ColorOp, gfx::TextureOp::SelectArg1);
  d.setTextureStageState(0, T::MinFilter, gfx::TextureFilter::Point);
  // The second stage is set as well, since text drawing may not leave its mark there either.
  d.setTextureStageState(1, T::ColorOp, gfx::TextureOp::Modulate);

  scene.render(kBlack,
               [&] { EXPECT_EQ(font->drawText(1, 1, kWhite, "Exit", kDrawFiltered), gfx::kOk); });

  EXPECT_EQ(d.getTexture(0), theirs);
  EXPECT_EQ(d.getRenderState(R::AlphaBlendEnable), 0u);
  EXPECT_EQ(d.getRenderState(R::AlphaTestEnable), 0u);
  EXPECT_EQ(d.getRenderState(R::ZEnable), 1u);
  EXPECT_EQ(d.getRenderState(R::CullMode), static_cast<std::uint32_t>(gfx::Cull::None));
  EXPECT_EQ(d.getRenderState(R::SrcBlend), static_cast<std::uint32_t>(gfx::Blend::One));
  EXPECT_EQ(d.getTextureStageState(0, T::ColorOp),
            static_cast<std::uint32_t>(gfx::TextureOp::SelectArg1));
  EXPECT_EQ(d.getTextureStageState(0, T::MinFilter),
            static_cast<std::uint32_t>(gfx::TextureFilter::Point));
  EXPECT_EQ(d.getTextureStageState(1, T::ColorOp),
            static_cast<std::uint32_t>(gfx::TextureOp::Modulate));
  // The text was drawn all the same: depth testing is off for a font without the flag.
  EXPECT_EQ(scene.pixel(1 + 1, 1), 0xFFFFFFu) << "the top of the 'E'";
}

TEST(TextureFontLifeCycle, FailsWithoutItsDeviceObjectsAndDrawsAgainOnceRestored) {
  Scene scene(64, 48);
  TextureFont font("Arial", 8, 0, scene.rasterizer);
  EXPECT_EQ(font.drawText(0, 0, kWhite, "Exit", 0), gfx::kFail) << "no device yet";
  EXPECT_EQ(font.createVolatileResources(), gfx::kFail) << "no device yet";
  ASSERT_EQ(font.createDeviceResources(scene.device), gfx::kOk);
  ASSERT_EQ(font.createVolatileResources(), gfx::kOk);
  // Drops the vertex buffer and leaves the atlas, so a later createVolatileResources is enough to
  // draw again.
  font.releaseVolatileResources();
  EXPECT_EQ(font.drawText(0, 0, kWhite, "Exit", 0), gfx::kFail) << "between release and restore";
  EXPECT_EQ(font.vertexBuffer(), nullptr);

  // A reset in between, as the frame does it.
  ASSERT_EQ(
      scene.device->reset(gfx::PresentParameters{.backBufferFormat = gfx::Format::X8R8G8B8,
                                                 .enableAutoDepthStencil = true,
                                                 .autoDepthStencilFormat = gfx::Format::D16,
                                                 .flags = gfx::kPresentFlagLockableBackBuffer}),
      gfx::kOk);
  // createDeviceResources is not called again: the atlas made before the reset is still usable.
  ASSERT_EQ(font.createVolatileResources(), gfx::kOk);
  scene.render(kBlack, [&] { EXPECT_EQ(font.drawText(2, 2, kWhite, "Exit", 0), gfx::kOk); });
  expectDrawn(scene, 2, 2, fixedFontDrawing("Exit"), "after the reset");

  // Taken down in the reverse order of creation. Afterwards the font reports failure, just as it
  // did before it had a device.
  font.releaseVolatileResources();
  font.destroyDeviceResources();
  EXPECT_EQ(font.glyphTexture(), nullptr);
  EXPECT_EQ(font.drawText(0, 0, kWhite, "Exit", 0), gfx::kFail);
}

TEST(TextureFontLifeCycle, AFontThatCannotBeMadeFailsTheAtlas) {
  Scene scene(64, 48);
  scene.rasterizer.refuseFonts(true);
  TextureFont font("Arial", 8, kFontBold | kFontItalic, scene.rasterizer);
  EXPECT_EQ(font.createDeviceResources(scene.device), gfx::kFail);
  // The refused request is recorded all the same, which lets the test see that both style flags
  // reached the rasteriser.
  ASSERT_EQ(scene.rasterizer.requests().size(), 1u);
  EXPECT_TRUE(scene.rasterizer.requests()[0].bold);
  EXPECT_TRUE(scene.rasterizer.requests()[0].italic);
  // The resolution is Scene's default, passed on unreduced as the atlas needs no halving here.
  EXPECT_EQ(scene.rasterizer.requests()[0].dotsPerInchY, 96);
}

}  // namespace
}  // namespace marivelle::ui
