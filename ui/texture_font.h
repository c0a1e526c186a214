#pragma once
// Short texts drawn into the scene: the printable ASCII characters of a system font are
// rasterised once per device into a square atlas of 4-bit coverage, and a text becomes two
// textured triangles per character, tinted by the vertex colour and blended over the
// picture.
//
// Life cycle, as the application drives it: construction (names and flags only) →
// createDeviceResources (the atlas) → createVolatileResources (vertex buffer, state blocks)
// → drawText any number of times → releaseVolatileResources (device reset or shutdown) →
// destroyDeviceResources → deletion. User-interface thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/font.h"
#include "gfx/device.h"

namespace marivelle::ui {

// Bits of `fontFlags`.
inline constexpr std::uint32_t kFontBold = 0x1;
inline constexpr std::uint32_t kFontItalic = 0x2;
inline constexpr std::uint32_t kFontDepthTest = 0x4;
// Bit of drawText's `drawFlags`: linear texture filtering instead of point sampling.
inline constexpr std::uint32_t kDrawFiltered = 0x4;

// The font's vertex: screen position with reciprocal w, colour, one texture coordinate pair.
struct GlyphVertex {
  float x, y, z, rhw;
  std::uint32_t colour;
  float u, v;
};
static_assert(sizeof(GlyphVertex) == 28);
inline constexpr std::uint32_t kGlyphVertexFormat =
    gfx::kFvfXyzRhw | gfx::kFvfDiffuse | gfx::kFvfTex1;
inline constexpr int kGlyphBufferVertices = 300;

// Where a character lies in the atlas, 0 to 1 across it.
struct GlyphCoords {
  float left = 0, top = 0, right = 0, bottom = 0;
};

struct TextSize {
  int width = 0;
  int height = 0;
};

// A texel of 4-bit coverage `a` (the high nibble of a blue byte): transparent for 0, else
// white with that alpha, in A4R4G4B4.
constexpr std::uint16_t coverageTexel(std::uint8_t blue) {
  const unsigned a = blue >> 4;
  return a == 0 ? 0 : static_cast<std::uint16_t>((a << 12) | 0x0FFF);
}

class TextureFont {
 public:
  // The face name is cut to 79 bytes. `rasterizer` must outlive the font.
  TextureFont(std::string_view fontName, std::uint32_t pointSize, std::uint32_t fontFlags,
              platform::FontRasterizer& rasterizer);
  ~TextureFont();
  TextureFont(const TextureFont&) = delete;
  TextureFont& operator=(const TextureFont&) = delete;

  // Device pixels per logical pixel of the screen the text is shown on: the glyphs are
  // rasterised that much larger (at that many times the resolution), so that on a screen
  // scaled by 2 the text is twice the size and as sharp. Taken over by the next
  // createDeviceResources.
  void setPixelScale(double scale) { pixelScale_ = scale > 0 ? scale : 1.0; }
  double pixelScale() const { return pixelScale_; }
  // The scale the atlas was built at; 0 before it is built.
  double atlasScale() const { return atlasScale_; }

  // Builds the atlas. The texture's failure as it came; E_FAIL when no font can be made.
  gfx::Status createDeviceResources(std::shared_ptr<gfx::Device> device);
  // The vertex buffer and the two state blocks; the buffer's failure as it came (and no
  // state blocks then). E_FAIL without a device.
  gfx::Status createVolatileResources();
  void releaseVolatileResources();
  // Releases the atlas and forgets the device.
  void destroyDeviceResources();

  // The text's size in pixels as drawText draws it: the widest line by the number of lines
  // (line feeds start new lines; bytes outside 32..127 take no room). E_FAIL for no `size`.
  gfx::Status measureText(std::string_view text, TextSize* size) const;
  // Draws with the top-left corner at (x, y), inside a scene. The caller's render and stage
  // states and textures come back afterwards; the vertex format and stream 0 are left as the
  // font set them. E_FAIL without a device or between releaseVolatileResources and the
  // next createVolatileResources.
  gfx::Status drawText(float x, float y, std::uint32_t colour, std::string_view text,
                       std::uint32_t drawFlags);

  const std::string& fontName() const { return fontName_; }
  std::uint32_t pointSize() const { return pointSize_; }
  std::uint32_t fontFlags() const { return fontFlags_; }
  int textureWidth() const { return static_cast<int>(textureWidth_); }
  int textureHeight() const { return static_cast<int>(textureHeight_); }
  float textScale() const { return textScale_; }
  // Characters 32 to 127; the last entry is never filled.
  const std::array<GlyphCoords, 96>& glyphCoords() const { return glyphCoords_; }
  const std::shared_ptr<gfx::Texture>& glyphTexture() const { return glyphTexture_; }
  const std::shared_ptr<gfx::VertexBuffer>& vertexBuffer() const { return vertexBuffer_; }

 private:
  // Records the states a draw runs with; both state blocks hold the same set.
  gfx::Status recordDrawStates(std::uint32_t* handle);
  float lineHeight() const;
  gfx::Status flush(std::uint32_t triangles);

  std::string fontName_;
  std::uint32_t pointSize_;
  std::uint32_t fontFlags_;
  platform::FontRasterizer& rasterizer_;

  std::shared_ptr<gfx::Device> device_;
  std::shared_ptr<gfx::Texture> glyphTexture_;
  std::shared_ptr<gfx::VertexBuffer> vertexBuffer_;
  std::uint32_t textureWidth_ = 0;
  std::uint32_t textureHeight_ = 0;
  float textScale_ = 1.0f;
  double pixelScale_ = 1.0;
  double atlasScale_ = 0;
  std::array<GlyphCoords, 96> glyphCoords_{};
  std::uint32_t savedState_ = 0;
  std::uint32_t drawState_ = 0;
};

}  // namespace marivelle::ui
