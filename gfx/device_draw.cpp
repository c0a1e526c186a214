// Drawing: turning the vertex stream into screen-space triangles and the device state into
// what the renderer reads.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "gfx/device.h"

namespace marivelle::gfx {
namespace {

// Where the parts of a vertex lie, from its flexible vertex format.
struct VertexLayout {
  std::uint32_t size = 0;
  int diffuseOffset = -1;
  int texCoordOffset = -1;  // the set stage 0 reads, or -1
  int texCoordFloats = 0;
};

VertexLayout layoutOf(std::uint32_t fvf, std::uint32_t texCoordIndex) {
  VertexLayout layout;
  std::uint32_t offset = 16;  // x, y, z, rhw
  if ((fvf & kFvfNormal) != 0) offset += 12;
  if ((fvf & kFvfPSize) != 0) offset += 4;
  if ((fvf & kFvfDiffuse) != 0) {
    layout.diffuseOffset = static_cast<int>(offset);
    offset += 4;
  }
  if ((fvf & kFvfSpecular) != 0) offset += 4;
  const std::uint32_t sets = std::min<std::uint32_t>((fvf & kFvfTexCountMask) >> kFvfTexCountShift, 8);
  for (std::uint32_t i = 0; i < sets; ++i) {
    static constexpr int kFloats[4] = {2, 3, 4, 1};  // by the two size bits of each set
    const int floats = kFloats[(fvf >> (16 + 2 * i)) & 3];
    if (i == texCoordIndex) {
      layout.texCoordOffset = static_cast<int>(offset);
      layout.texCoordFloats = floats;
    }
    offset += 4 * floats;
  }
  layout.size = offset;
  return layout;
}

// The pixels a list of triangles may touch: their bounding box, a pixel wider each way.
PixelRect coveredArea(const std::vector<RasterVertex>& vertices) {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool any = false;
  for (const RasterVertex& v : vertices) {
    // A position that is not a number may land anywhere: take it as the whole target.
    if (!(v.x == v.x) || !(v.y == v.y)) return {0, 0, kMaxSurfaceSide, kMaxSurfaceSide};
    left = any ? std::min(left, v.x) : v.x;
    right = any ? std::max(right, v.x) : v.x;
    top = any ? std::min(top, v.y) : v.y;
    bottom = any ? std::max(bottom, v.y) : v.y;
    any = true;
  }
  if (!any) return {};
  const auto edge = [](float f) {
    return static_cast<int>(std::clamp(f, -1.0e6f, 1.0e6f));
  };
  return {edge(std::floor(left)) - 1, edge(std::floor(top)) - 1, edge(std::ceil(right)) + 2,
          edge(std::ceil(bottom)) + 2};
}

RasterVertex readVertex(const std::uint8_t* p, const VertexLayout& layout) {
  RasterVertex v;
  float position[4];
  std::memcpy(position, p, sizeof position);
  v.x = position[0];
  v.y = position[1];
  v.z = position[2];
  v.rhw = position[3];
  if (layout.diffuseOffset >= 0) std::memcpy(&v.diffuse, p + layout.diffuseOffset, 4);
  if (layout.texCoordOffset >= 0) {
    std::memcpy(&v.u, p + layout.texCoordOffset, 4);
    if (layout.texCoordFloats >= 2) std::memcpy(&v.v, p + layout.texCoordOffset + 4, 4);
  }
  return v;
}

template <class E>
E as(std::uint32_t value) {
  return static_cast<E>(value);
}

}  // namespace

RasterState Device::rasterState() const {
  const DeviceState& s = state_;
  using R = RenderState;
  using T = TextureStageState;
  RasterState r;
  r.cull = as<Cull>(s.render(R::CullMode));
  r.shade = as<ShadeMode>(s.render(R::ShadeMode));
  r.colorOp = as<TextureOp>(s.stage(0, T::ColorOp));
  r.colorArg1 = s.stage(0, T::ColorArg1);
  r.colorArg2 = s.stage(0, T::ColorArg2);
  r.alphaOp = as<TextureOp>(s.stage(0, T::AlphaOp));
  r.alphaArg1 = s.stage(0, T::AlphaArg1);
  r.alphaArg2 = s.stage(0, T::AlphaArg2);
  r.magFilter = as<TextureFilter>(s.stage(0, T::MagFilter));
  r.minFilter = as<TextureFilter>(s.stage(0, T::MinFilter));
  r.addressU = as<TextureAddress>(s.stage(0, T::AddressU));
  r.addressV = as<TextureAddress>(s.stage(0, T::AddressV));
  r.borderColor = s.stage(0, T::BorderColor);
  r.textureFactor = s.render(R::TextureFactor);
  r.alphaTestEnable = s.render(R::AlphaTestEnable) != 0;
  r.alphaFunc = as<Cmp>(s.render(R::AlphaFunc));
  r.alphaRef = s.render(R::AlphaRef);
  r.alphaBlendEnable = s.render(R::AlphaBlendEnable) != 0;
  r.srcBlend = as<Blend>(s.render(R::SrcBlend));
  r.destBlend = as<Blend>(s.render(R::DestBlend));
  r.zEnable = s.render(R::ZEnable) != 0;
  r.zFunc = as<Cmp>(s.render(R::ZFunc));
  r.zWriteEnable = s.render(R::ZWriteEnable) != 0;
  return r;
}

Status Device::drawPrimitive(PrimitiveType type, std::uint32_t startVertex, std::uint32_t primitiveCount) {
  std::lock_guard lock(mutex_);
  if (!operational()) return kDeviceLost;
  if (!inScene_) return kInvalidCall;
  if (caps_.maxPrimitiveCount > 0 && primitiveCount > static_cast<std::uint32_t>(caps_.maxPrimitiveCount))
    return kInvalidCall;
  Surface& back = *buffers_.backBuffer;
  if (back.isLocked()) return kInvalidCall;

  std::uint64_t vertexCount;
  switch (type) {
    case PrimitiveType::TriangleList: vertexCount = std::uint64_t{3} * primitiveCount; break;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan: vertexCount = std::uint64_t{primitiveCount} + 2; break;
    default: return kInvalidCall;
  }
  const VertexBuffer* buffer = state_.streamSource.get();
  if (buffer == nullptr || buffer->isLocked()) return kInvalidCall;
  if ((state_.vertexShader & kFvfPositionMask) != kFvfXyzRhw) return kInvalidCall;
  const VertexLayout layout =
      layoutOf(state_.vertexShader, state_.stage(0, TextureStageState::TexCoordIndex) & 0xFFFF);
  const std::uint64_t stride = state_.streamStride;
  if (stride < layout.size) return kInvalidCall;
  const std::uint64_t end = (std::uint64_t{startVertex} + vertexCount - 1) * stride + layout.size;
  if (end > buffer->getDesc().size) return kInvalidCall;
  if (primitiveCount == 0) return kOk;

  // The pixels are taken for writing chunk by chunk, each with the area its triangles
  // cover, so that a view of the back buffer keeps only what lay under them.
  PixelMemory& m = back.pixelsToWrite({});
  RasterTarget target;
  target.bits = m.data();
  target.pitch = m.pitch();
  target.width = m.width();
  target.height = m.height();
  target.keepsAlpha = back.getDesc().format == Format::A8R8G8B8;
  if (!buffers_.depth.empty()) {
    if (pendingDepth_) {
      std::fill(buffers_.depth.begin(), buffers_.depth.end(), *pendingDepth_);
      pendingDepth_.reset();
    }
    target.depth = buffers_.depth.data();
    target.depthPitch = m.width();
  }
  RasterTexture texture;
  const RasterTexture* bound = nullptr;
  if (const Texture* t = state_.textures[0].get()) {
    texture = {t->expandedTexels(), t->width(), t->height()};
    bound = &texture;
  }
  const RasterState raster = rasterState();

  // Triangles are gathered a chunk at a time, so a large draw needs no large scratch memory.
  constexpr std::uint32_t kChunk = 1024;
  const std::uint8_t* base = buffer->bytes() + std::uint64_t{startVertex} * stride;
  const auto vertex = [&](std::uint64_t i) { return readVertex(base + i * stride, layout); };
  try {
    scratch_.reserve(std::size_t{3} * kChunk);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  for (std::uint32_t first = 0; first < primitiveCount; first += kChunk) {
    const std::uint32_t last = std::min(primitiveCount, first + kChunk);
    scratch_.clear();
    for (std::uint32_t p = first; p < last; ++p) {
      if (type == PrimitiveType::TriangleList) {
        for (int k = 0; k < 3; ++k) scratch_.push_back(vertex(3 * std::uint64_t{p} + k));
      } else if (type == PrimitiveType::TriangleStrip) {
        // Every second triangle of a strip is turned back so all keep the first one's winding.
        const bool odd = (p & 1) != 0;
        scratch_.push_back(vertex(std::uint64_t{p} + (odd ? 1 : 0)));
        scratch_.push_back(vertex(std::uint64_t{p} + (odd ? 0 : 1)));
        scratch_.push_back(vertex(std::uint64_t{p} + 2));
      } else {
        scratch_.push_back(vertex(0));
        scratch_.push_back(vertex(std::uint64_t{p} + 1));
        scratch_.push_back(vertex(std::uint64_t{p} + 2));
      }
    }
    back.pixelsToWrite(coveredArea(scratch_));
    drawTriangleList(target, raster, bound, scratch_);
  }
  return kOk;
}

}  // namespace marivelle::gfx
