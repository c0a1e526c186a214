#pragma once
// A recorded set of device states. Recording notes which states were set and to what;
// capturing takes the device's current values of exactly those states; applying writes
// them back. States the block does not hold are never touched.

#include <bitset>
#include <cstdint>
#include <memory>

#include "gfx/device_state.h"

namespace marivelle::gfx {

class StateBlock {
 public:
  void recordRenderState(std::uint32_t state, std::uint32_t value);
  void recordStageState(int stage, std::uint32_t state, std::uint32_t value);
  void recordTexture(int stage, std::shared_ptr<Texture> texture);
  void recordStreamSource(std::shared_ptr<VertexBuffer> buffer, std::uint32_t stride);
  void recordVertexShader(std::uint32_t handle);

  void capture(const DeviceState& device);
  void applyTo(DeviceState& device) const;

 private:
  static constexpr std::size_t kStageSlots = kTextureStageCount * kTextureStageStateCount;
  std::bitset<kRenderStateCount> renderHeld_;
  std::bitset<kStageSlots> stageHeld_;
  std::bitset<kTextureStageCount> textureHeld_;
  bool streamHeld_ = false;
  bool vertexShaderHeld_ = false;
  DeviceState values_;
};

}  // namespace marivelle::gfx
