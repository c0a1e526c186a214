/*
 * Keeps device values beside held flags: a bit for each render state, stage state and texture
 * stage, and one flag each for the stream and the vertex shader. The record calls set a flag and
 * store a value; capture and applyTo then walk the same flags in opposite directions, from the
 * device into the block and back. Flags are set but not cleared, so what was recorded fixes what
 * later captures and applies move.
 */
#include "gfx/state_block.h"

#include "gfx/texture.h"
#include "gfx/vertex_buffer.h"

namespace marivelle::gfx {

void StateBlock::recordRenderState(std::uint32_t state, std::uint32_t value) {
  renderHeld_.set(state);
  values_.renderStates[state] = value;
}

void StateBlock::recordStageState(int stage, std::uint32_t state, std::uint32_t value) {
  // Stage and state fold into one slot index, which capture and applyTo split again by division
  // and remainder. With 32 states per stage, say, stage 2 state 5 is slot 69: 69 / 32 = 2 and 69 %
  // 32 = 5. The split holds only for a state below the count.
  stageHeld_.set(static_cast<std::size_t>(stage) * kTextureStageStateCount + state);
  values_.stageStates[stage][state] = value;
}

void StateBlock::recordTexture(int stage, std::shared_ptr<Texture> texture) {
  // A null texture is held like any other value, so applying the block clears that stage's
  // texture.
  textureHeld_.set(stage);
  values_.textures[stage] = std::move(texture);
}

void StateBlock::recordStreamSource(std::shared_ptr<VertexBuffer> buffer, std::uint32_t stride) {
  streamHeld_ = true;
  values_.streamSource = std::move(buffer);
  values_.streamStride = stride;
}

void StateBlock::recordVertexShader(std::uint32_t handle) {
  vertexShaderHeld_ = true;
  values_.vertexShader = handle;
}

void StateBlock::capture(const DeviceState& device) {
  for (std::size_t i = 0; i < kRenderStateCount; ++i)
    if (renderHeld_[i]) values_.renderStates[i] = device.renderStates[i];
  for (std::size_t i = 0; i < kStageSlots; ++i)
    if (stageHeld_[i])
      values_.stageStates[i / kTextureStageStateCount][i % kTextureStageStateCount] =
          device.stageStates[i / kTextureStageStateCount][i % kTextureStageStateCount];
  for (int i = 0; i < kTextureStageCount; ++i)
    if (textureHeld_[i]) values_.textures[i] = device.textures[i];
  if (streamHeld_) {
    values_.streamSource = device.streamSource;
    values_.streamStride = device.streamStride;
  }
  if (vertexShaderHeld_) values_.vertexShader = device.vertexShader;
}

void StateBlock::applyTo(DeviceState& device) const {
  for (std::size_t i = 0; i < kRenderStateCount; ++i)
    if (renderHeld_[i]) device.renderStates[i] = values_.renderStates[i];
  for (std::size_t i = 0; i < kStageSlots; ++i)
    if (stageHeld_[i])
      device.stageStates[i / kTextureStageStateCount][i % kTextureStageStateCount] =
          values_.stageStates[i / kTextureStageStateCount][i % kTextureStageStateCount];
  for (int i = 0; i < kTextureStageCount; ++i)
    if (textureHeld_[i]) device.textures[i] = values_.textures[i];
  if (streamHeld_) {
    device.streamSource = values_.streamSource;
    device.streamStride = values_.streamStride;
  }
  if (vertexShaderHeld_) device.vertexShader = values_.vertexShader;
}

}  // namespace marivelle::gfx
