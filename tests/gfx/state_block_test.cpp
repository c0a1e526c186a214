// State blocks: what recording notes, what capturing takes and what applying gives back.

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "tests/gfx/device_fixture.h"

namespace marivelle::gfx {
namespace {

using testing::DeviceFixture;
using R = RenderState;
using T = TextureStageState;

// Everything a caller can set, to compare the device before and after.
struct Snapshot {
  // One slot for each state number, indexed by the enum's numeric value.
  std::array<std::uint32_t, kRenderStateCount> render{};
  std::array<std::array<std::uint32_t, kTextureStageStateCount>, kTextureStageCount> stages{};
  // Pointers are compared, not texels: two snapshots are equal only if the very same texture
  // objects are bound. The snapshot also keeps them alive while it exists.
  std::array<std::shared_ptr<Texture>, kTextureStageCount> textures;
  std::shared_ptr<VertexBuffer> stream;
  std::uint32_t stride = 0;
  std::uint32_t vertexShader = 0;
  // The defaulted comparison covers every member, so a field added here joins the checks by
  // itself, provided snapshot() fills it in.
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const Device& device) {
  Snapshot s;
  for (std::uint32_t i = 0; i < kRenderStateCount; ++i) s.render[i] = device.getRenderState(static_cast<R>(i));
  for (int stage = 0; stage < kTextureStageCount; ++stage) {
    for (std::uint32_t i = 0; i < kTextureStageStateCount; ++i)
      s.stages[stage][i] = device.getTextureStageState(stage, static_cast<T>(i));
    s.textures[stage] = device.getTexture(stage);
  }
  // The call returns the buffer and writes the stride through the pointer. Stream 0 is the only
  // one read, so a change to another stream would go unnoticed.
  s.stream = device.getStreamSource(0, &s.stride);
  s.vertexShader = device.getVertexShader();
  return s;
}

struct StateBlockFixture : DeviceFixture {
  std::shared_ptr<Texture> atlas, other;
  std::shared_ptr<VertexBuffer> glyphs, triangles;

  // The base SetUp has to run first, because the calls below already use the device. A failed
  // ASSERT here keeps the test body from running, so the tests can use all four objects without
  // checking them for null.
  void SetUp() override {
    DeviceFixture::SetUp();
    ASSERT_EQ(device->createTexture(16, 16, 1, 0, Format::A4R4G4B4, Pool::Managed, &atlas), kOk);
    ASSERT_EQ(device->createTexture(4, 4, 1, 0, Format::A4R4G4B4, Pool::Managed, &other), kOk);
    // The sizes are whole numbers of vertices at the strides used below: 8400 is 300 vertices of
    // 28 bytes, and 18000 is 900 of 20. A position with RHW takes 16 bytes and a diffuse colour 4,
    // which makes 20; a pair of texture coordinates adds 8.
    ASSERT_EQ(device->createVertexBuffer(8400, kUsageWriteOnly | kUsageDynamic, 0, Pool::Default, &glyphs), kOk);
    ASSERT_EQ(device->createVertexBuffer(18000, kUsageWriteOnly, 0, Pool::Managed, &triangles), kOk);
  }

  // The states the font records for drawing text.
  void setTextStates() {
    device->setTexture(0, atlas);
    device->setTextureStageState(0, T::ColorOp, TextureOp::Modulate);
    device->setTextureStageState(0, T::ColorArg1, kTaTexture);
    device->setTextureStageState(0, T::ColorArg2, kTaDiffuse);
    device->setTextureStageState(0, T::AlphaOp, TextureOp::Modulate);
    device->setTextureStageState(0, T::AlphaArg1, kTaTexture);
    device->setTextureStageState(0, T::AlphaArg2, kTaDiffuse);
    device->setTextureStageState(0, T::MinFilter, TextureFilter::Point);
    device->setTextureStageState(0, T::MagFilter, TextureFilter::Point);
    device->setTextureStageState(0, T::MipFilter, TextureFilter::None);
    device->setTextureStageState(0, T::TexCoordIndex, 0u);
    device->setTextureStageState(0, T::TextureTransformFlags, TextureTransformFlags::Disable);
    device->setTextureStageState(1, T::ColorOp, TextureOp::Disable);
    device->setTextureStageState(1, T::AlphaOp, TextureOp::Disable);
    device->setRenderState(R::ZEnable, false);
    device->setRenderState(R::AlphaBlendEnable, true);
    device->setRenderState(R::SrcBlend, Blend::SrcAlpha);
    device->setRenderState(R::DestBlend, Blend::InvSrcAlpha);
    device->setRenderState(R::AlphaTestEnable, true);
    device->setRenderState(R::AlphaRef, 8u);
    device->setRenderState(R::AlphaFunc, Cmp::GreaterEqual);
    device->setRenderState(R::FillMode, FillMode::Solid);
    device->setRenderState(R::CullMode, Cull::Ccw);
    device->setRenderState(R::StencilEnable, false);
    device->setRenderState(R::Clipping, true);
    device->setRenderState(R::EdgeAntialias, false);
    device->setRenderState(R::ClipPlaneEnable, 0u);
    device->setRenderState(R::VertexBlend, VertexBlendFlags::Disable);
    device->setRenderState(R::IndexedVertexBlendEnable, false);
    device->setRenderState(R::FogEnable, false);
  }

  // Returns the handle of a new block holding the text states. EXPECT is used because ASSERT needs
  // a function returning void. If recording fails the handle stays 0, which the device refuses as
  // a block.
  std::uint32_t recordTextStates() {
    std::uint32_t handle = 0;
    EXPECT_EQ(device->beginStateBlock(), kOk);
    // Between begin and end the setters write into the block and leave the device alone, so the
    // same helper could also set the states directly.
    setTextStates();
    EXPECT_EQ(device->endStateBlock(&handle), kOk);
    return handle;
  }

  // What the widget painter leaves set when it draws text: its own state, not the font's.
  void setPainterStates() {
    // Culling, alpha test, texture and minification filter differ from the font's values, so a
    // restore that misses one of them shows up. Lighting is not among the font's states at all.
    device->setRenderState(R::Lighting, false);
    device->setRenderState(R::ZEnable, false);
    device->setRenderState(R::CullMode, Cull::None);
    device->setRenderState(R::AlphaBlendEnable, true);
    device->setRenderState(R::SrcBlend, Blend::SrcAlpha);
    device->setRenderState(R::DestBlend, Blend::InvSrcAlpha);
    device->setRenderState(R::AlphaTestEnable, false);
    device->setTexture(0, other);
    device->setTextureStageState(0, T::MinFilter, TextureFilter::Linear);
    device->setVertexShader(kFvfXyzRhw | kFvfDiffuse);
    device->setStreamSource(0, triangles, 20);
  }
};

TEST_F(StateBlockFixture, RecordingNotesStatesWithoutChangingTheDevice) {
  const Snapshot before = snapshot(*device);
  const std::uint32_t block = recordTextStates();
  EXPECT_NE(block, 0u);
  EXPECT_EQ(snapshot(*device), before) << "recording applies nothing";

  ASSERT_EQ(device->applyStateBlock(block), kOk);
  EXPECT_EQ(device->getTexture(0), atlas);
  EXPECT_EQ(device->getRenderState(R::AlphaRef), 8u);
  EXPECT_EQ(device->getRenderState(R::AlphaFunc), static_cast<std::uint32_t>(Cmp::GreaterEqual));
  EXPECT_EQ(device->getTextureStageState(0, T::AlphaOp), static_cast<std::uint32_t>(TextureOp::Modulate));
  // Compared with the value from before the recording, since neither the recording nor the block
  // touches lighting.
  EXPECT_EQ(device->getRenderState(R::Lighting), before.render[static_cast<int>(R::Lighting)])
      << "a state the block does not hold";
}

TEST_F(StateBlockFixture, TheFontsSaveAndRestoreGivesTheCallerItsStateBack) {
  // Two blocks with the same set of states are needed because capturing overwrites the values in a
  // block. The first is there to be overwritten with the caller's values, while the second keeps
  // the text values for drawing.
  const std::uint32_t saved = recordTextStates();
  const std::uint32_t draw = recordTextStates();
  setPainterStates();
  const Snapshot caller = snapshot(*device);

  // The capture must come before the draw block is applied; the other way round it would save the
  // text states and the caller's would be lost.
  ASSERT_EQ(device->captureStateBlock(saved), kOk);
  ASSERT_EQ(device->applyStateBlock(draw), kOk);
  // Both filters were part of the recording, so these later changes are undone too when the saved
  // block is applied.
  device->setTextureStageState(0, T::MinFilter, TextureFilter::Linear);
  device->setTextureStageState(0, T::MagFilter, TextureFilter::Linear);
  device->setVertexShader(kFvfXyzRhw | kFvfDiffuse | kFvfTex1);
  device->setStreamSource(0, glyphs, 28);
  // Makes sure that drawing really changed something; otherwise the final comparison could pass
  // with blocks that do nothing.
  EXPECT_NE(snapshot(*device), caller);
  ASSERT_EQ(device->applyStateBlock(saved), kOk);

  // Every state the blocks hold is the caller's again; the stream and the vertex format,
  // set outside the recording, stay as the text drawing left them.
  Snapshot expected = caller;
  // Starting from the caller's snapshot and replacing just these three fields makes the comparison
  // strict: any other difference, in any state, fails the test.
  expected.stream = glyphs;
  expected.stride = 28;
  expected.vertexShader = kFvfXyzRhw | kFvfDiffuse | kFvfTex1;
  EXPECT_EQ(snapshot(*device), expected);
}

// Each phase gives the cull mode another value so that the result shows its source. It is recorded
// as None, is Ccw at the capture and Cw just before the block is applied; reading Ccw afterwards
// proves that the captured value came back.
TEST_F(StateBlockFixture, CaptureTakesTheCurrentValuesOfTheHeldStatesOnly) {
  std::uint32_t block = 0;
  ASSERT_EQ(device->beginStateBlock(), kOk);
  device->setTexture(0, atlas);
  device->setStreamSource(0, glyphs, 28);
  device->setVertexShader(kFvfXyzRhw | kFvfDiffuse | kFvfTex1);
  device->setRenderState(R::CullMode, Cull::Cw);
  device->setRenderState(R::CullMode, Cull::None);  // the last value recorded wins
  ASSERT_EQ(device->endStateBlock(&block), kOk);

  device->setTexture(0, other);
  device->setStreamSource(0, triangles, 20);
  device->setVertexShader(kFvfXyzRhw | kFvfDiffuse);
  device->setRenderState(R::CullMode, Cull::Ccw);
  // Set after the recording ended, so the capture must not add it to the block. If it did,
  // applying would bring back 0x11111111 over the later 0x22222222.
  device->setRenderState(R::TextureFactor, 0x11111111u);
  ASSERT_EQ(device->captureStateBlock(block), kOk);

  // Clearing the bindings first means that the texture, stream and vertex format read below can
  // only have come from the block.
  device->setTexture(0, nullptr);
  device->setStreamSource(0, nullptr, 0);
  device->setVertexShader(0);
  device->setRenderState(R::CullMode, Cull::Cw);
  device->setRenderState(R::TextureFactor, 0x22222222u);
  ASSERT_EQ(device->applyStateBlock(block), kOk);

  EXPECT_EQ(device->getTexture(0), other);
  std::uint32_t stride = 0;
  EXPECT_EQ(device->getStreamSource(0, &stride), triangles);
  EXPECT_EQ(stride, 20u);
  EXPECT_EQ(device->getVertexShader(), kFvfXyzRhw | kFvfDiffuse);
  EXPECT_EQ(device->getRenderState(R::CullMode), static_cast<std::uint32_t>(Cull::Ccw));
  EXPECT_EQ(device->getRenderState(R::TextureFactor), 0x22222222u) << "not held by the block";

  // Without a capture, applying gives the recorded values.
  std::uint32_t fresh = 0;
  // The device is at Ccw here from the block applied above, so None at the end can only come from
  // the new recording.
  ASSERT_EQ(device->beginStateBlock(), kOk);
  device->setRenderState(R::CullMode, Cull::None);
  ASSERT_EQ(device->endStateBlock(&fresh), kOk);
  ASSERT_EQ(device->applyStateBlock(fresh), kOk);
  EXPECT_EQ(device->getRenderState(R::CullMode), static_cast<std::uint32_t>(Cull::None));
}

TEST_F(StateBlockFixture, HandlesAreCheckedAndMisuseIsRefused) {
  // Zero, a number never handed out and the largest value are each refused with an error code.
  EXPECT_EQ(device->captureStateBlock(0), kInvalidCall);
  EXPECT_EQ(device->applyStateBlock(12345), kInvalidCall);
  EXPECT_EQ(device->deleteStateBlock(0xFFFFFFFFu), kInvalidCall);
  std::uint32_t handle = 0;
  EXPECT_EQ(device->endStateBlock(&handle), kInvalidCall) << "not recording";

  const std::uint32_t first = recordTextStates();
  const std::uint32_t second = recordTextStates();
  EXPECT_NE(first, second);

  ASSERT_EQ(device->beginStateBlock(), kOk);
  // None of the refused calls from here on may end the recording, not even endStateBlock with a
  // null pointer: the last endStateBlock still has to succeed and give a handle.
  EXPECT_EQ(device->beginStateBlock(), kInvalidCall);
  EXPECT_EQ(device->applyStateBlock(first), kInvalidCall) << "while recording";
  EXPECT_EQ(device->captureStateBlock(first), kInvalidCall) << "while recording";
  EXPECT_EQ(device->endStateBlock(nullptr), kInvalidCall);
  ASSERT_EQ(device->endStateBlock(&handle), kOk);

  EXPECT_EQ(device->deleteStateBlock(first), kOk);
  // A deleted handle is dead for deleting and applying alike, while the second block, recorded
  // with the same states, still works.
  EXPECT_EQ(device->deleteStateBlock(first), kInvalidCall);
  EXPECT_EQ(device->applyStateBlock(first), kInvalidCall);
  EXPECT_EQ(device->applyStateBlock(second), kOk);
}

}  // namespace
}  // namespace marivelle::gfx
