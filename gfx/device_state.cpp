/*
 * Builds the starting DeviceState that a device draws from and that later set calls change. The
 * struct arrives with its number arrays at zero and its pointers null, so the code writes just the
 * values that differ, first the render states and then the texture stages in one loop. Enum and
 * float values pass through two small helpers, as every slot is a plain 32-bit number.
 */
#include "gfx/device_state.h"

#include <bit>

#include "gfx/texture.h"
#include "gfx/vertex_buffer.h"

namespace marivelle::gfx {
namespace {
// Float states keep their bit pattern, not a rounded number: 1.0f is stored as 0x3F800000. A plain
// cast would store 1, which reads back as a tiny fraction.
constexpr std::uint32_t bitsOf(float f) { return std::bit_cast<std::uint32_t>(f); }
template <class E>
constexpr std::uint32_t value(E e) {
  return static_cast<std::uint32_t>(e);
}
}  // namespace

DeviceState defaultDeviceState(bool hasDepthBuffer) {
  DeviceState s;
  using R = RenderState;
  s.render(R::ZEnable) = hasDepthBuffer ? value(ZBufferType::True) : value(ZBufferType::False);
  s.render(R::FillMode) = value(FillMode::Solid);
  s.render(R::ShadeMode) = value(ShadeMode::Gouraud);
  s.render(R::ZWriteEnable) = 1;
  s.render(R::LastPixel) = 1;
  s.render(R::SrcBlend) = value(Blend::One);
  s.render(R::DestBlend) = value(Blend::Zero);
  // Names the winding that is dropped. Device::drawPrimitive turns every second strip triangle
  // back so that a whole strip passes or fails this test together.
  s.render(R::CullMode) = value(Cull::Ccw);
  s.render(R::ZFunc) = value(Cmp::LessEqual);
  s.render(R::AlphaFunc) = value(Cmp::Always);
  s.render(R::FogEnd) = bitsOf(1.0f);
  s.render(R::FogDensity) = bitsOf(1.0f);
  s.render(R::StencilFail) = 1;  // keep
  s.render(R::StencilZFail) = 1;
  s.render(R::StencilPass) = 1;
  s.render(R::StencilFunc) = value(Cmp::Always);
  s.render(R::StencilMask) = 0xFFFFFFFFu;
  s.render(R::StencilWriteMask) = 0xFFFFFFFFu;
  s.render(R::TextureFactor) = 0xFFFFFFFFu;
  s.render(R::Clipping) = 1;
  s.render(R::Lighting) = 1;
  s.render(R::ColorVertex) = 1;
  s.render(R::LocalViewer) = 1;
  s.render(R::DiffuseMaterialSource) = 1;
  s.render(R::SpecularMaterialSource) = 2;
  s.render(R::PointSize) = bitsOf(1.0f);
  s.render(R::MultisampleAntialias) = 1;
  s.render(R::MultisampleMask) = 0xFFFFFFFFu;
  s.render(R::PointSizeMax) = bitsOf(64.0f);
  s.render(R::ColorWriteEnable) = 0xF;
  s.render(R::BlendOp) = value(BlendOp::Add);
  // Set by state number, which is also the array index; the index is not checked, so it must stay
  // below kRenderStateCount.
  s.renderStates[158] = bitsOf(1.0f);  // point scale A
  s.renderStates[164] = bitsOf(1.0f);  // patch segments

  using T = TextureStageState;
  for (int i = 0; i < kTextureStageCount; ++i) {
    // Stage 0 alone starts active, and it is the one stage Device::rasterState reads.
    s.stage(i, T::ColorOp) = value(i == 0 ? TextureOp::Modulate : TextureOp::Disable);
    s.stage(i, T::ColorArg1) = kTaTexture;
    s.stage(i, T::ColorArg2) = kTaCurrent;
    s.stage(i, T::AlphaOp) = value(i == 0 ? TextureOp::SelectArg1 : TextureOp::Disable);
    s.stage(i, T::AlphaArg1) = kTaTexture;
    s.stage(i, T::AlphaArg2) = kTaCurrent;
    // Stage i reads coordinate set i, so stage 0 starts with the first set in the vertex.
    s.stage(i, T::TexCoordIndex) = static_cast<std::uint32_t>(i);
    s.stage(i, T::AddressU) = value(TextureAddress::Wrap);
    s.stage(i, T::AddressV) = value(TextureAddress::Wrap);
    s.stage(i, T::AddressW) = value(TextureAddress::Wrap);
    s.stage(i, T::MagFilter) = value(TextureFilter::Point);
    s.stage(i, T::MinFilter) = value(TextureFilter::Point);
    s.stage(i, T::MipFilter) = value(TextureFilter::None);
    s.stage(i, T::MaxAnisotropy) = 1;
    s.stage(i, T::ColorArg0) = kTaCurrent;
    s.stage(i, T::AlphaArg0) = kTaCurrent;
    s.stage(i, T::ResultArg) = kTaCurrent;
  }
  return s;
}

}  // namespace marivelle::gfx
