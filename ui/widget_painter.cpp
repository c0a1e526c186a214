/*
 * Collects coloured triangles in a locked vertex buffer and draws them in batches, with text going
 * through the font in between. The outermost begin saves the device state, sets the painter's own
 * and locks the buffer; the matching end draws the rest and restores. The write cursor is the
 * shared switch: while it is null, triangles are dropped, which covers calls outside a pair, a
 * missing device and a failed lock.
 */
#include "ui/widget_painter.h"

namespace marivelle::ui {
namespace {

// 900 vertices of 20 bytes make 18000 bytes.
constexpr std::uint32_t kBufferBytes = kPainterBufferVertices * sizeof(PainterVertex);

PainterVertex vertex(int x, int y, std::uint32_t colour) {
  return {static_cast<float>(x), static_cast<float>(y), 0.01f, 2.0f, colour};
}

// Lighting, depth and culling off, the painter's vertices: the states a pair saves and
// gives back.
void setPainterStates(gfx::Device& d) {
  using R = gfx::RenderState;
  d.setRenderState(R::Lighting, 0u);
  d.setRenderState(R::ZEnable, gfx::ZBufferType::False);
  d.setRenderState(R::ZWriteEnable, 0u);
  d.setRenderState(R::CullMode, gfx::Cull::None);
  d.setVertexShader(kPainterVertexFormat);
}

}  // namespace

WidgetPainter::WidgetPainter(std::shared_ptr<gfx::Device> device, TextureFont& font)
    : font_(font), device_(std::move(device)) {
  if (!device_) return;
  device_->createVertexBuffer(kBufferBytes, gfx::kUsageWriteOnly, 0, gfx::Pool::Managed,
                              &vertexBuffer_);
  // Between these two calls the device records the states instead of applying them. A handle of 0
  // means no block, and pairs then draw without saving or restoring.
  if (gfx::succeeded(device_->beginStateBlock())) {
    setPainterStates(*device_);
    if (gfx::failed(device_->endStateBlock(&stateBlock_))) stateBlock_ = 0;
  }
}

WidgetPainter::~WidgetPainter() {
  if (vertexBuffer_ && vertexBuffer_->isLocked()) vertexBuffer_->unlock();
  if (device_ && stateBlock_ != 0) device_->deleteStateBlock(stateBlock_);
}

void WidgetPainter::lock() {
  std::uint8_t* bytes = nullptr;
  // Cleared first, so a failed lock leaves no stale pointer to write through.
  writeCursor_ = nullptr;
  if (vertexBuffer_ && gfx::succeeded(vertexBuffer_->lock(0, 0, &bytes, gfx::kLockDiscard)))
    writeCursor_ = reinterpret_cast<PainterVertex*>(bytes);
}

void WidgetPainter::drawPending() {
  writeCursor_ = nullptr;
  if (!vertexBuffer_) return;
  // The buffer must be unlocked before the device draws from it.
  if (vertexBuffer_->isLocked()) vertexBuffer_->unlock();
  if (triangleCount_ > 0) {
    // A text drawn since the last batch has left the font's buffer and format on the device.
    device_->setStreamSource(0, vertexBuffer_, sizeof(PainterVertex));
    device_->setVertexShader(kPainterVertexFormat);
    device_->drawPrimitive(gfx::PrimitiveType::TriangleList, 0, triangleCount_);
  }
  triangleCount_ = 0;
}

void WidgetPainter::begin() {
  if (nesting_ == 0 && device_) {
    using R = gfx::RenderState;
    // The capture has to precede the painter's own states, or end would restore those instead of
    // the caller's.
    if (stateBlock_ != 0) device_->captureStateBlock(stateBlock_);
    setPainterStates(*device_);
    device_->setRenderState(R::AlphaBlendEnable, 1u);
    device_->setRenderState(R::SrcBlend, gfx::Blend::SrcAlpha);
    device_->setRenderState(R::DestBlend, gfx::Blend::InvSrcAlpha);
    device_->setStreamSource(0, vertexBuffer_, sizeof(PainterVertex));
    triangleCount_ = 0;
    lock();
  }
  ++nesting_;
}

void WidgetPainter::end() {
  if (nesting_ == 0) return;
  if (--nesting_ > 0 || !device_) return;
  drawPending();
  if (stateBlock_ != 0) device_->applyStateBlock(stateBlock_);
}

void WidgetPainter::addTriangle(int x0, int y0, int x1, int y1, int x2, int y2,
                                std::uint32_t colour) {
  if (writeCursor_ == nullptr) return;
  // With 297 triangles pending, 297 + 3 reaches 300 and the batch is drawn before the next one is
  // added. That is 891 vertices, within the buffer's 900.
  if (triangleCount_ + 3 >= kPainterBatchLimit && triangleCount_ > 0) {
    drawPending();
    lock();
    if (writeCursor_ == nullptr) return;
  }
  *writeCursor_++ = vertex(x0, y0, colour);
  *writeCursor_++ = vertex(x1, y1, colour);
  *writeCursor_++ = vertex(x2, y2, colour);
  ++triangleCount_;
}

void WidgetPainter::fillRect(const Rect& r, std::uint32_t colour) {
  addTriangle(r.left, r.top, r.right, r.top, r.left, r.bottom, colour);
  addTriangle(r.left, r.bottom, r.right, r.top, r.right, r.bottom, colour);
}

// The strips meet along the corner diagonals. A 100 x 20 rectangle at 0, 0 with borders of 2 has
// its face from 2, 2 to 98, 18. Borders wider than half the rectangle would turn the face inside
// out.
void WidgetPainter::drawBevel(const Rect& r, int borderX, int borderY, std::uint32_t face,
                              std::uint32_t topLeft, std::uint32_t bottomRight) {
  const int l = r.left, t = r.top, rr = r.right, b = r.bottom;
  const int il = l + borderX, it = t + borderY, ir = rr - borderX, ib = b - borderY;
  addTriangle(il, it, ir, it, il, ib, face);
  addTriangle(il, ib, ir, it, ir, ib, face);
  addTriangle(l, t, il, it, l, b, topLeft);
  addTriangle(l, b, il, it, il, ib, topLeft);
  addTriangle(l, t, rr, t, il, it, topLeft);
  addTriangle(il, it, rr, t, ir, it, topLeft);
  addTriangle(il, ib, ir, ib, l, b, bottomRight);
  addTriangle(l, b, ir, ib, rr, b, bottomRight);
  addTriangle(ir, it, rr, t, ir, ib, bottomRight);
  addTriangle(ir, ib, rr, t, rr, b, bottomRight);
}

void WidgetPainter::paintText(int x, int y, std::string_view text, std::uint32_t colour) {
  // With nothing pending, the buffer stays locked and the text is drawn directly.
  if (triangleCount_ > 0) {
    drawPending();
    lock();
  }
  font_.drawText(static_cast<float>(x), static_cast<float>(y), colour, text, 0);
}

int WidgetPainter::textWidth(std::string_view text) const {
  TextSize size;
  font_.measureText(text, &size);
  return size.width;
}

int WidgetPainter::textHeight(std::string_view text) const {
  TextSize size;
  font_.measureText(text, &size);
  return size.height;
}

}  // namespace marivelle::ui
