#pragma once
// The settable state of a device: render states, texture stage states, bound textures, the
// stream source and the vertex format. State blocks record and restore pieces of it.

#include <array>
#include <cstdint>
#include <memory>

#include "gfx/gfx_types.h"

namespace marivelle::gfx {

class Texture;
class VertexBuffer;

struct DeviceState {
  std::array<std::uint32_t, kRenderStateCount> renderStates{};
  std::array<std::array<std::uint32_t, kTextureStageStateCount>, kTextureStageCount> stageStates{};
  std::array<std::shared_ptr<Texture>, kTextureStageCount> textures;
  std::shared_ptr<VertexBuffer> streamSource;
  std::uint32_t streamStride = 0;
  std::uint32_t vertexShader = 0;
  std::uint32_t pixelShader = 0;

  std::uint32_t& render(RenderState s) { return renderStates[static_cast<std::uint32_t>(s)]; }
  std::uint32_t render(RenderState s) const { return renderStates[static_cast<std::uint32_t>(s)]; }
  std::uint32_t& stage(int stage, TextureStageState s) { return stageStates[stage][static_cast<std::uint32_t>(s)]; }
  std::uint32_t stage(int stage, TextureStageState s) const {
    return stageStates[stage][static_cast<std::uint32_t>(s)];
  }
};

// The state of a freshly created or reset device, with Direct3D's defaults; depth testing
// starts on when the device has an automatic depth buffer.
DeviceState defaultDeviceState(bool hasDepthBuffer);

}  // namespace marivelle::gfx
