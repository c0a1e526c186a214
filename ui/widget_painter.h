#pragma once
// Draws the widgets: their flat-coloured triangles go into one discard-locked vertex buffer
// per begin/end pair and are drawn in batches, their texts through the texture font. The
// device state is saved by the outermost begin and given back by its end. One painter per
// device; user-interface thread only. Device results are not examined: a failed call draws
// less, never more.

#include <cstdint>
#include <memory>
#include <string_view>

#include "gfx/device.h"
#include "ui/texture_font.h"

namespace marivelle::ui {

// Edges in pixels; right and bottom are the left and top plus the size.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The painter's vertex: a whole-pixel screen position with reciprocal w, and a colour.
struct PainterVertex {
  float x, y, z, rhw;
  std::uint32_t colour;  // ARGB
};
static_assert(sizeof(PainterVertex) == 20);
inline constexpr std::uint32_t kPainterVertexFormat = gfx::kFvfXyzRhw | gfx::kFvfDiffuse;
inline constexpr int kPainterBufferVertices = 900;
// A batch is drawn when adding three more would reach this count.
inline constexpr std::uint32_t kPainterBatchLimit = 300;

class WidgetPainter {
 public:
  // `font` must outlive the painter and have its volatile resources for texts to show.
  WidgetPainter(std::shared_ptr<gfx::Device> device, TextureFont& font);
  ~WidgetPainter();
  WidgetPainter(const WidgetPainter&) = delete;
  WidgetPainter& operator=(const WidgetPainter&) = delete;

  // Pairs nest; only the outermost pair saves and restores the device state and locks the
  // buffer. The end draws what is pending, then gives back lighting, depth, culling and the
  // vertex format (the blending states begin set stay). An end without a begin is ignored.
  void begin();
  void end();
  // Outside a begin/end pair the triangle is dropped.
  void addTriangle(int x0, int y0, int x1, int y1, int x2, int y2, std::uint32_t colour);
  void fillRect(const Rect& rect, std::uint32_t colour);
  // A bevel `borderX` by `borderY` pixels wide around a face: left and top strips in
  // `topLeft`, bottom and right strips in `bottomRight`.
  void drawBevel(const Rect& rect, int borderX, int borderY, std::uint32_t face,
                 std::uint32_t topLeft, std::uint32_t bottomRight);
  // Draws the pending triangles first, so the text lies over them.
  void paintText(int x, int y, std::string_view text, std::uint32_t colour);
  int textWidth(std::string_view text) const;
  int textHeight(std::string_view text) const;

  TextureFont& font() const { return font_; }
  const std::shared_ptr<gfx::Device>& device() const { return device_; }
  int nesting() const { return nesting_; }
  std::uint32_t triangleCount() const { return triangleCount_; }

 private:
  // Unlocks the buffer and draws the pending triangles from it.
  void drawPending();
  void lock();

  TextureFont& font_;
  std::shared_ptr<gfx::Device> device_;
  std::shared_ptr<gfx::VertexBuffer> vertexBuffer_;
  std::uint32_t stateBlock_ = 0;
  int nesting_ = 0;
  PainterVertex* writeCursor_ = nullptr;
  std::uint32_t triangleCount_ = 0;
};

}  // namespace marivelle::ui
