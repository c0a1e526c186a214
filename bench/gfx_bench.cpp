// The drawing layer at 1920 x 1080: a frame's worth of text and buttons through the
// renderer, the same through the device, and the whole-image copy to the back buffer next to
// a plain memory copy of the same bytes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/memory/memory_presenter.h"
#include "gfx/direct3d.h"
#include "gfx/rasterizer.h"
#include "gfx/software_adapter.h"

namespace marivelle::gfx {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kGlyphs = 300;  // 600 triangles, more text than the buttons ever show

// Seven 4-byte fields, 28 bytes without padding. BM_DeviceFrame copies these structs raw into its
// vertex buffer and passes sizeof(Glyph) as the stride, so the field order has to stay that of its
// vertex format: position with rhw, diffuse colour, one texture coordinate pair.
struct Glyph {
  float x, y, z, rhw;
  std::uint32_t colour;
  float u, v;
};

// Glyph quads 7 x 12 pixels laid out in lines, as the font emits them.
std::vector<Glyph> glyphQuads() {
  std::vector<Glyph> v;
  for (int i = 0; i < kGlyphs; ++i) {
    const float px = 40.0f + (i % 100) * 7.0f, py = 900.0f + (i / 100) * 14.0f, w = 7, h = 12;
    // The atlas is cut into cells of 1/16 by 1/8, which is 16 x 32 texels of 256. Glyph 20 takes
    // column 4, row 1, so its corner is texel (64, 32). Spanning 7 x 12 texels for 7 x 12 pixels
    // keeps the scale at one texel per pixel.
    const float l = (i % 16) / 16.0f, t = (i / 16 % 6) / 8.0f, r = l + 7 / 256.0f, b = t + 12 / 256.0f;
    const std::uint32_t c = 0xFF000000;
    // Two triangles sharing a diagonal, six vertices since a triangle list has no index to reuse
    // corners. The half-pixel shift follows Direct3D's older rule that pixel centres lie on whole
    // coordinates, so texel centres land on pixel centres.
    v.insert(v.end(), {{px - 0.5f, py + h - 0.5f, 0.9f, 1, c, l, b},
                       {px - 0.5f, py - 0.5f, 0.9f, 1, c, l, t},
                       {px + w - 0.5f, py + h - 0.5f, 0.9f, 1, c, r, b},
                       {px + w - 0.5f, py - 0.5f, 0.9f, 1, c, r, t},
                       {px + w - 0.5f, py + h - 0.5f, 0.9f, 1, c, r, b},
                       {px - 0.5f, py - 0.5f, 0.9f, 1, c, l, t}});
  }
  return v;
}

std::vector<std::uint32_t> atlasTexels() {
  std::vector<std::uint32_t> texels(256 * 256);
  for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = (i * 2654435761u >> 28) > 7 ? 0xFFFFFFFF : 0;
  return texels;
}

RasterState textState() {
  RasterState s;
  s.colorArg2 = kTaDiffuse;
  s.alphaOp = TextureOp::Modulate;
  s.alphaArg2 = kTaDiffuse;
  // With the reference at 8, a pixel of alpha 0 is rejected and one of alpha 255 passes. At 255
  // the blend below gives the source colour alone.
  s.alphaTestEnable = true;
  s.alphaFunc = Cmp::GreaterEqual;
  s.alphaRef = 8;
  s.alphaBlendEnable = true;
  s.srcBlend = Blend::SrcAlpha;
  s.destBlend = Blend::InvSrcAlpha;
  return s;
}

// Three 120 x 22 bevelled buttons: ten triangles each.
std::vector<RasterVertex> buttonTriangles() {
  std::vector<RasterVertex> v;
  const auto tri = [&](float x0, float y0, float x1, float y1, float x2, float y2, std::uint32_t c) {
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y1}, {x2, y2}}) {
      RasterVertex q;
      q.x = x;
      q.y = y;
      q.rhw = 2;
      q.diffuse = c;
      v.push_back(q);
    }
  };
  for (int i = 0; i < 3; ++i) {
    // Left edges fall at 1545, 1670 and 1795, leaving 5 pixels between buttons and 5 after the
    // last, which ends at 1915. Vertically they cover 1050 to 1072.
    const float l = kWidth - 375.0f + 125 * i, t = kHeight - 30.0f, r = l + 120, b = t + 22;
    const float li = l + 2, ti = t + 2, ri = r - 2, bi = b - 2;
    const std::uint32_t face = 0x7FAADDCC, light = 0x7FEEFFDD, dark = 0x7F6688AA;
    // Two triangles fill the inner 116 x 18 face, then each side of the 2-pixel bevel takes two
    // more, with slanted joins at the corners. All ten are wound clockwise on screen, and alpha
    // 0x7F makes them blend at about half strength.
    tri(li, ti, ri, ti, li, bi, face);
    tri(li, bi, ri, ti, ri, bi, face);
    tri(l, t, li, ti, l, b, light);
    tri(l, b, li, ti, li, bi, light);
    tri(l, t, r, t, li, ti, light);
    tri(li, ti, r, t, ri, ti, light);
    tri(li, bi, ri, bi, l, b, dark);
    tri(l, b, ri, bi, r, b, dark);
    tri(ri, ti, r, t, ri, bi, dark);
    tri(ri, bi, r, t, r, b, dark);
  }
  return v;
}

struct Target {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(std::size_t{kWidth} * 4 * kHeight, 0x40);
  // The view borrows the pixel memory, so the Target has to outlive every use of it. Rows are
  // packed, with a pitch of 7680 bytes.
  RasterTarget view() {
    RasterTarget t;
    t.bits = bytes.data();
    t.pitch = kWidth * 4;
    t.width = kWidth;
    t.height = kHeight;
    return t;
  }
};

void BM_RenderTextBatch(benchmark::State& state) {
  Target target;
  const std::vector<std::uint32_t> texels = atlasTexels();
  const RasterTexture atlas{texels.data(), 256, 256};
  std::vector<RasterVertex> vertices;
  for (const Glyph& g : glyphQuads()) {
    RasterVertex v;
    v.x = g.x;
    v.y = g.y;
    v.z = g.z;
    v.diffuse = g.colour;
    v.u = g.u;
    v.v = g.v;
    vertices.push_back(v);
  }
  std::size_t pixels = 0;
  // Nothing clears the target between iterations, so each batch draws over the last one. The
  // returned counts are summed to give the pixel rate.
  for (auto _ : state) pixels += drawTriangleList(target.view(), textState(), &atlas, vertices);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kGlyphs * 2);
  state.counters["pixels"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderTextBatch);

void BM_RenderButtons(benchmark::State& state) {
  Target target;
  RasterState s;
  s.cull = Cull::None;
  s.alphaBlendEnable = true;
  s.srcBlend = Blend::SrcAlpha;
  s.destBlend = Blend::InvSrcAlpha;
  const std::vector<RasterVertex> vertices = buttonTriangles();
  std::size_t pixels = 0;
  for (auto _ : state) pixels += drawTriangleList(target.view(), s, nullptr, vertices);
  // Items are triangles here as in the text benchmark: three buttons of ten each.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 30);
  state.counters["pixels"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderButtons);

struct DeviceSetup {
  // Members are destroyed in reverse order, so the image and the device are released before
  // direct3d and before the window whose address createDevice was given.
  platform::MemoryPresenter window{kWidth, kHeight};
  Direct3D direct3d{{softwareAdapter("bench", {kWidth, kHeight, 60, Format::X8R8G8B8}, 1)}};
  std::shared_ptr<Device> device;
  std::shared_ptr<Surface> image;

  DeviceSetup() {
    PresentParameters p;
    p.backBufferFormat = Format::X8R8G8B8;
    p.flags = kPresentFlagLockableBackBuffer;
    direct3d.createDevice(0, DeviceType::Hal, &window, kCreateSoftwareVertexProcessing, p, &device);
    // Same size and format as the back buffer, so the copy is pixel for pixel with no conversion.
    device->createImageSurface(kWidth, kHeight, Format::X8R8G8B8, &image);
  }
};

void BM_CopyRectsToBackBuffer(benchmark::State& state) {
  DeviceSetup setup;
  std::shared_ptr<Surface> target;
  setup.device->getRenderTarget(&target);
  for (auto _ : state) benchmark::DoNotOptimize(setup.device->copyRects(setup.image.get(), target.get()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_CopyRectsToBackBuffer);

// The floor for the copy above: the same bytes in one memcpy.
void BM_MemcpySameBytes(benchmark::State& state) {
  // Filling both vectors here touches their pages before timing starts.
  std::vector<std::uint8_t> from(std::size_t{kWidth} * kHeight * 4, 1), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    // Makes the compiler treat the copied bytes as read, so the memcpy can't be dropped as a dead
    // store.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_MemcpySameBytes);

// One window-mode frame on the device: clear, the image copied in, the text drawn, presented.
void BM_DeviceFrame(benchmark::State& state) {
  DeviceSetup setup;
  Device& d = *setup.device;
  std::shared_ptr<Texture> atlas;
  d.createTexture(256, 256, 1, 0, Format::A4R4G4B4, Pool::Managed, &atlas);
  const std::vector<Glyph> glyphs = glyphQuads();
  std::shared_ptr<VertexBuffer> buffer;
  // 1800 vertices of 28 bytes, 50400 in all. The same figure sizes the buffer and the memcpy in
  // the loop, so the two can't disagree.
  const auto bytes = static_cast<std::uint32_t>(glyphs.size() * sizeof(Glyph));
  d.createVertexBuffer(bytes, kUsageWriteOnly | kUsageDynamic, 0, Pool::Default, &buffer);
  d.setTexture(0, atlas);
  d.setVertexShader(kFvfXyzRhw | kFvfDiffuse | kFvfTex1);
  // Render states persist on the device, so they are set once, outside the timed frames.
  d.setRenderState(RenderState::AlphaBlendEnable, true);
  d.setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
  d.setRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
  for (auto _ : state) {
    d.clear(kClearTarget, 0x000000FF, 1.0f, 0);
    d.beginScene();
    std::shared_ptr<Surface> target;
    d.getRenderTarget(&target);
    // The copy covers the whole target, so it has to come before the text, which it would
    // otherwise erase.
    d.copyRects(setup.image.get(), target.get());
    target.reset();
    std::uint8_t* data = nullptr;
    // Discard gives up the old contents, which costs nothing here because the whole buffer is
    // rewritten every frame.
    buffer->lock(0, 0, &data, kLockDiscard);
    std::memcpy(data, glyphs.data(), bytes);
    buffer->unlock();
    d.setStreamSource(0, buffer, sizeof(Glyph));
    d.drawPrimitive(PrimitiveType::TriangleList, 0, kGlyphs * 2);
    d.endScene();
    d.present();
  }
}
BENCHMARK(BM_DeviceFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marivelle::gfx
