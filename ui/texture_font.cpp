/*
 * Rasterises characters 32 to 126 of a system font into one texture and draws text from it as
 * pairs of triangles. createDeviceResources sets the glyph coordinates, the texture's size and
 * textScale_; measureText and drawText turn these into pixels by the same formula, so measured and
 * drawn sizes agree. createVolatileResources records two state blocks that refer to the atlas, so
 * it has to come after. drawText saves the caller's states in one block, applies the other, fills
 * the vertex buffer batch by batch and puts the states back, after a failed lock too.
 */
#include "ui/texture_font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace marivelle::ui {
namespace {

using gfx::Status;
constexpr std::size_t kMaxFontName = 79;
constexpr char kFirstGlyph = 32;
constexpr char kLastGlyph = 126;
// 300 vertices of 28 bytes make 8400 bytes.
constexpr std::uint32_t kGlyphBufferBytes = kGlyphBufferVertices * sizeof(GlyphVertex);
// A batch is drawn once it holds this many vertices: fifty characters.
constexpr std::uint32_t kBatchVertices = 294;

// No bounds check: callers filter c to 32..127 first, which gives entries 0 to 95.
const GlyphCoords& glyphOf(const std::array<GlyphCoords, 96>& coords, unsigned char c) {
  return coords[c - 32];
}

}  // namespace

TextureFont::TextureFont(std::string_view fontName, std::uint32_t pointSize,
                         std::uint32_t fontFlags, platform::FontRasterizer& rasterizer)
    : fontName_(fontName.substr(0, kMaxFontName)),
      pointSize_(pointSize),
      fontFlags_(fontFlags),
      rasterizer_(rasterizer) {}

// State blocks are deleted through device_, so they must go before the device is let go.
TextureFont::~TextureFont() {
  releaseVolatileResources();
  destroyDeviceResources();
}

Status TextureFont::createDeviceResources(std::shared_ptr<gfx::Device> device) {
  device_ = std::move(device);
  if (!device_) return gfx::kFail;
  textScale_ = 1.0f;
  // Stays 0 through every early return below, so atlasScale() tells a finished atlas from a build
  // that failed half way.
  atlasScale_ = 0;

  // Bigger fonts get a bigger atlas, by the size their glyphs take on the screen; a device
  // that cannot hold it gets the largest texture it can and a font rendered smaller by the
  // same ratio, drawn back at full size.
  const double shownSize = static_cast<double>(pointSize_) * pixelScale_;
  // 12 points at a pixel scale of 2 count as 24 and get 512; exactly 40 still gets 512, since the
  // comparisons are strict.
  std::uint32_t side = shownSize > 40 ? 1024 : shownSize > 20 ? 512 : 256;
  const int maxWidth = device_->getDeviceCaps().maxTextureWidth;
  if (maxWidth > 0 && static_cast<std::uint32_t>(maxWidth) < side) {
    // Wanting 1024 on a device that stops at 512 gives a textScale_ of 0.5.
    textScale_ = static_cast<float>(maxWidth) / static_cast<float>(side);
    side = static_cast<std::uint32_t>(maxWidth);
  }
  textureWidth_ = textureHeight_ = side;

  glyphTexture_.reset();
  // A managed texture survives a device reset, so only the volatile resources have to be made
  // again after one.
  const Status created =
      device_->createTexture(static_cast<int>(textureWidth_), static_cast<int>(textureHeight_), 1,
                             0, gfx::Format::A4R4G4B4, gfx::Pool::Managed, &glyphTexture_);
  if (gfx::failed(created)) return created;

  std::vector<std::uint8_t> bitmap;
  try {
    bitmap.assign(std::size_t{textureWidth_} * textureHeight_ * 4, 0);
  } catch (const std::bad_alloc&) {
    return gfx::kOutOfMemory;
  }
  // A screen scaled by s shows s times the logical resolution: the points become that many
  // more pixels. At 1 this is the resolution as the rasteriser reports it.
  const int logicalDotsPerInch = rasterizer_.logicalDotsPerInchY();
  const int shownDotsPerInch =
      pixelScale_ == 1.0 ? logicalDotsPerInch
                         : static_cast<int>(std::lround(logicalDotsPerInch * pixelScale_));
  // With 96 logical dots per inch, a pixel scale of 2 and a textScale_ of 0.5, 192 are shown and
  // 96 rasterised; dividing by textScale_ when drawing gives the shown size back.
  const int dotsPerInch = static_cast<int>(static_cast<float>(shownDotsPerInch) * textScale_);
  const std::unique_ptr<platform::RasterFont> font =
      rasterizer_.createFont({fontName_, static_cast<int>(pointSize_), dotsPerInch,
                              (fontFlags_ & kFontBold) != 0, (fontFlags_ & kFontItalic) != 0});
  if (!font) return gfx::kFail;
  // Only a view: the glyphs are drawn straight into bitmap, with four bytes per pixel.
  const platform::ImageBuffer image{
      bitmap.data(), static_cast<int>(textureWidth_), static_cast<int>(textureHeight_),
      static_cast<int>(textureWidth_ * 4), platform::ImageFormat::Bgrx32};

  // Left to right in rows, one blank pixel between glyphs and between rows.
  const auto width = static_cast<float>(textureWidth_);
  const auto height = static_cast<float>(textureHeight_);
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  // Entry 95, character 127, is not reached by the loop and so keeps zero size.
  glyphCoords_ = {};
  for (char c = kFirstGlyph; c <= kLastGlyph; ++c) {
    const std::string_view character(&c, 1);
    const platform::TextCell cell = font->measure(character);
    const auto cx = static_cast<std::uint32_t>(std::max(cell.width, 0));
    const auto cy = static_cast<std::uint32_t>(std::max(cell.height, 0));
    // The blank pixel counts too: in a 256 wide atlas, a glyph 6 wide at x = 250 needs 257 and
    // starts a new row. The step down is that glyph's own height plus one.
    if (x + cx + 1 > textureWidth_) {
      x = 0;
      y += cy + 1;
    }
    font->draw(image, static_cast<int>(x), static_cast<int>(y), character);
    GlyphCoords& g = glyphCoords_[static_cast<unsigned char>(c) - 32];
    g.left = static_cast<float>(x) / width;
    g.top = static_cast<float>(y) / height;
    g.right = static_cast<float>(x + cx) / width;
    g.bottom = static_cast<float>(y + cy) / height;
    x += cx + 1;
  }

  gfx::LockedRect locked;
  const Status lockedStatus = glyphTexture_->lockRect(0, &locked, 0);
  if (gfx::failed(lockedStatus)) return lockedStatus;
  for (std::uint32_t row = 0; row < textureHeight_; ++row) {
    const std::uint8_t* source = bitmap.data() + std::size_t{row} * textureWidth_ * 4;
    // The pitch is in bytes and may be more than the row's texels take, so each row's start is
    // computed from it.
    auto* texels = reinterpret_cast<std::uint16_t*>(locked.bits + static_cast<std::ptrdiff_t>(row) *
                                                                      locked.pitch);
    // The first of a pixel's four bytes is blue, read here as the coverage: 0x80 becomes 0x8FFF,
    // while anything below 0x10 becomes 0.
    for (std::uint32_t column = 0; column < textureWidth_; ++column)
      texels[column] = coverageTexel(source[4 * column]);
  }
  glyphTexture_->unlockRect(0);
  atlasScale_ = pixelScale_;
  return gfx::kOk;
}

// Both blocks must list the same states: capturing savedState_ then picks up just those that
// drawState_ overwrites. A state added here is thereby restored as well.
Status TextureFont::recordDrawStates(std::uint32_t* handle) {
  using R = gfx::RenderState;
  using T = gfx::TextureStageState;
  gfx::Device& d = *device_;
  const Status begun = d.beginStateBlock();
  if (gfx::failed(begun)) return begun;
  // The block refers to this very texture, so a rebuilt atlas needs the blocks recorded again.
  d.setTexture(0, glyphTexture_);
  d.setTextureStageState(0, T::ColorOp, gfx::TextureOp::Modulate);
  d.setTextureStageState(0, T::ColorArg1, gfx::kTaTexture);
  d.setTextureStageState(0, T::ColorArg2, gfx::kTaDiffuse);
  d.setTextureStageState(0, T::AlphaOp, gfx::TextureOp::Modulate);
  d.setTextureStageState(0, T::AlphaArg1, gfx::kTaTexture);
  d.setTextureStageState(0, T::AlphaArg2, gfx::kTaDiffuse);
  d.setTextureStageState(0, T::MinFilter, gfx::TextureFilter::Point);
  d.setTextureStageState(0, T::MagFilter, gfx::TextureFilter::Point);
  d.setTextureStageState(0, T::MipFilter, gfx::TextureFilter::None);
  d.setTextureStageState(0, T::TexCoordIndex, 0u);
  d.setTextureStageState(0, T::TextureTransformFlags, gfx::TextureTransformFlags::Disable);
  d.setTextureStageState(1, T::ColorOp, gfx::TextureOp::Disable);
  d.setTextureStageState(1, T::AlphaOp, gfx::TextureOp::Disable);
  d.setRenderState(R::ZEnable, (fontFlags_ & kFontDepthTest) != 0 ? gfx::ZBufferType::True
                                                                  : gfx::ZBufferType::False);
  d.setRenderState(R::AlphaBlendEnable, 1u);
  d.setRenderState(R::SrcBlend, gfx::Blend::SrcAlpha);
  d.setRenderState(R::DestBlend, gfx::Blend::InvSrcAlpha);
  // Drops pixels with an alpha under 8. The faintest coverage, 1 of 15, is 17 of 255 and passes
  // under an opaque colour, but at a vertex alpha of 64 it falls to about 4 and is not drawn.
  d.setRenderState(R::AlphaTestEnable, 1u);
  d.setRenderState(R::AlphaRef, 0x08u);
  d.setRenderState(R::AlphaFunc, gfx::Cmp::GreaterEqual);
  d.setRenderState(R::FillMode, gfx::FillMode::Solid);
  // Counter-clockwise triangles are culled; drawText lists its corners clockwise on the screen.
  d.setRenderState(R::CullMode, gfx::Cull::Ccw);
  d.setRenderState(R::StencilEnable, 0u);
  d.setRenderState(R::Clipping, 1u);
  d.setRenderState(R::EdgeAntialias, 0u);
  d.setRenderState(R::ClipPlaneEnable, 0u);
  d.setRenderState(R::VertexBlend, gfx::VertexBlendFlags::Disable);
  d.setRenderState(R::IndexedVertexBlendEnable, 0u);
  d.setRenderState(R::FogEnable, 0u);
  return d.endStateBlock(handle);
}

Status TextureFont::createVolatileResources() {
  if (!device_) return gfx::kFail;
  // Lets the method be called again without leaking the earlier buffer and blocks.
  releaseVolatileResources();
  const Status created =
      device_->createVertexBuffer(kGlyphBufferBytes, gfx::kUsageWriteOnly | gfx::kUsageDynamic, 0,
                                  gfx::Pool::Default, &vertexBuffer_);
  if (gfx::failed(created)) {
    vertexBuffer_.reset();
    return created;
  }
  recordDrawStates(&savedState_);
  recordDrawStates(&drawState_);
  return gfx::kOk;
}

void TextureFont::releaseVolatileResources() {
  vertexBuffer_.reset();
  if (device_) {
    if (savedState_ != 0) device_->deleteStateBlock(savedState_);
    if (drawState_ != 0) device_->deleteStateBlock(drawState_);
  }
  // Zero means no block: a second call deletes nothing, and drawText refuses to run.
  savedState_ = drawState_ = 0;
}

void TextureFont::destroyDeviceResources() {
  glyphTexture_.reset();
  device_.reset();
  atlasScale_ = 0;
}

// A font rendered small for a small atlas is drawn back up, its lines as well as its glyphs.
float TextureFont::lineHeight() const {
  // The space's cell stands for the height of a whole line.
  const GlyphCoords& space = glyphOf(glyphCoords_, ' ');
  // A cell of 16 texels in a 256 atlas spans 0.0625; times 256 that is 16 again, and a textScale_
  // of 0.5 makes it 32 pixels.
  return (space.bottom - space.top) * static_cast<float>(textureHeight_) / textScale_;
}

Status TextureFont::measureText(std::string_view text, TextSize* size) const {
  if (size == nullptr) return gfx::kFail;
  const float line = lineHeight();
  float widest = 0;
  float width = 0;
  // Starting with one line makes an empty text one line high; a trailing line feed adds another.
  float height = line;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      width = 0;
      height += line;
    } else if (c >= 32 && c <= 127) {
      const GlyphCoords& g = glyphOf(glyphCoords_, c);
      width += (g.right - g.left) * static_cast<float>(textureWidth_) / textScale_;
      widest = std::max(widest, width);
    }
  }
  // Fractions are cut off, not rounded: 10.9 becomes 10.
  size->width = static_cast<int>(widest);
  size->height = static_cast<int>(height);
  return gfx::kOk;
}

// The buffer must be locked on entry and is unlocked before the draw; the caller has to lock it
// again before writing more vertices.
Status TextureFont::flush(std::uint32_t triangles) {
  vertexBuffer_->unlock();
  return device_->drawPrimitive(gfx::PrimitiveType::TriangleList, 0, triangles);
}

Status TextureFont::drawText(float x, float y, std::uint32_t colour, std::string_view text,
                             std::uint32_t drawFlags) {
  if (!device_ || !vertexBuffer_ || drawState_ == 0) return gfx::kFail;
  gfx::Device& d = *device_;
  using T = gfx::TextureStageState;

  // The capture has to come before the apply, or the font's own states would be saved as the
  // caller's.
  d.captureStateBlock(savedState_);
  d.applyStateBlock(drawState_);
  d.setVertexShader(kGlyphVertexFormat);
  d.setPixelShader(0);
  d.setStreamSource(0, vertexBuffer_, sizeof(GlyphVertex));
  // Both filters are among the recorded states, so this override is undone with the rest.
  if ((drawFlags & kDrawFiltered) != 0) {
    d.setTextureStageState(0, T::MinFilter, gfx::TextureFilter::Linear);
    d.setTextureStageState(0, T::MagFilter, gfx::TextureFilter::Linear);
  }

  std::uint8_t* bytes = nullptr;
  // Discarding hands out fresh memory, so the device can go on reading an earlier batch while the
  // next is written from vertex 0.
  Status status = vertexBuffer_->lock(0, 0, &bytes, gfx::kLockDiscard);
  if (gfx::failed(status)) {
    d.applyStateBlock(savedState_);
    return status;
  }
  auto* vertices = reinterpret_cast<GlyphVertex*>(bytes);
  const float line = lineHeight();
  const auto atlasWidth = static_cast<float>(textureWidth_);
  const auto atlasHeight = static_cast<float>(textureHeight_);
  float px = x;
  float py = y;
  std::uint32_t triangles = 0;
  for (char ch : text) {
    if (ch == '\n') {
      py += line;
      px = x;
      continue;
    }
    // Control characters and, as signed bytes, everything from 128 up.
    if (static_cast<signed char>(ch) < 32) continue;
    // Character 127 gets here too; its zeroed entry gives an empty quad and no advance.
    const GlyphCoords& g = glyphOf(glyphCoords_, static_cast<unsigned char>(ch));
    const float w = (g.right - g.left) * atlasWidth / textScale_;
    const float h = (g.bottom - g.top) * atlasHeight / textScale_;
    // A space only moves px on and costs no vertices.
    if (ch != ' ') {
      // Half a pixel up and left puts texel centres on pixel centres.
      const float l = px - 0.5f;
      const float t = py - 0.5f;
      const float r = px + w - 0.5f;
      const float b = py + h - 0.5f;
      // Each glyph takes six vertices, so this is the first free one.
      GlyphVertex* v = vertices + 3 * triangles;
      v[0] = {l, b, 0.9f, 1.0f, colour, g.left, g.bottom};
      v[1] = {l, t, 0.9f, 1.0f, colour, g.left, g.top};
      v[2] = {r, b, 0.9f, 1.0f, colour, g.right, g.bottom};
      v[3] = {r, t, 0.9f, 1.0f, colour, g.right, g.top};
      v[4] = {r, b, 0.9f, 1.0f, colour, g.right, g.bottom};
      v[5] = {l, t, 0.9f, 1.0f, colour, g.left, g.top};
      triangles += 2;
      // 49 glyphs make 294 vertices, not yet over the limit; the fiftieth makes 300, exactly the
      // buffer's size, and the batch goes out before another glyph could write past the end.
      if (3 * triangles > kBatchVertices) {
        flush(triangles);
        triangles = 0;
        status = vertexBuffer_->lock(0, 0, &bytes, gfx::kLockDiscard);
        if (gfx::failed(status)) {
          d.applyStateBlock(savedState_);
          return status;
        }
        // The new lock may return another address, so the old pointer must not be used again.
        vertices = reinterpret_cast<GlyphVertex*>(bytes);
      }
    }
    px += w;
  }
  vertexBuffer_->unlock();
  // Nothing is left when the text was empty, blank or ended just as a batch went out.
  if (triangles > 0) device_->drawPrimitive(gfx::PrimitiveType::TriangleList, 0, triangles);
  d.applyStateBlock(savedState_);
  return gfx::kOk;
}

}  // namespace marivelle::ui
