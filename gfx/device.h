#pragma once
// A windowed device: one back buffer (X8R8G8B8 or A8R8G8B8, laid out blue, green, red,
// X/alpha) the size of the window's client area unless the parameters give a size, an
// optional depth buffer, and the operations the program draws with. Every resource lives in
// system memory, so images, textures and vertex buffers outlive a reset.
//
// Loss: the device asks its presenter at every call that draws or presents. While the window
// is lost the device is lost (testCooperativeLevel gives kDeviceLost); when the window comes
// back, asks for a reset, or an automatically sized back buffer no longer matches the client
// size, it needs a reset (kDeviceNotReset). Either way clear, beginScene, drawPrimitive,
// copyRects into the back buffer and present do nothing and return kDeviceLost until a reset
// succeeds. A reset gives every state its default again and keeps the state blocks.
//
// Recording a state block (beginStateBlock .. endStateBlock) notes the states set in between
// without changing the device, as Direct3D does. All methods may be called from any thread;
// the device serialises them.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "gfx/device_state.h"
#include "gfx/gfx_types.h"
#include "gfx/rasterizer.h"
#include "gfx/state_block.h"
#include "gfx/surface.h"
#include "gfx/texture.h"
#include "gfx/vertex_buffer.h"
#include "platform/presenter.h"

namespace marivelle::gfx {

class Device {
 public:
  // Made by Direct3D::createDevice, which checks the adapter side first. kInvalidCall for
  // missing windows, a client area outside 1..kMaxSurfaceSide, more than one back buffer,
  // multisampling or a depth format that is not one; kNotAvailable for full-screen
  // parameters or a back-buffer format other than X8R8G8B8 / A8R8G8B8; kDeviceLost while the
  // window is lost.
  static Status create(const DeviceCaps& caps, std::uint32_t behaviourFlags, platform::Presenter* focusWindow,
                       const PresentParameters& params, std::shared_ptr<Device>* out);

  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device();

  DeviceCaps getDeviceCaps() const;
  std::uint32_t getBehaviourFlags() const;

  // kOk, kDeviceLost or kDeviceNotReset.
  Status testCooperativeLevel();
  // Width or height 0 take the window's client size now. kDeviceLost while the window is
  // lost; kInvalidCall for bad parameters or while someone still holds the back buffer; the
  // presenter's refusal as it gave it. After any failure the device needs a reset.
  Status reset(const PresentParameters& params);
  // Hands the whole back buffer to the window.
  Status present();
  // Hands the window the parts of the back buffer that changed since the last present, for
  // it to put only those on the screen (none: nothing changed). The first present of a back
  // buffer, after a creation or a reset, is always the whole, as the window holds nothing of
  // it yet.
  Status presentChanged(std::span<const PixelRect> changed);

  Status getBackBuffer(int index, std::shared_ptr<Surface>* out);
  Status getRenderTarget(std::shared_ptr<Surface>* out);
  Status createImageSurface(int width, int height, Format format, std::shared_ptr<Surface>* out);
  // An image surface of the back buffer's size and format in the back buffer's own memory
  // (see Surface): copying it onto the back buffer copies nothing, so an image written into
  // it reaches the window as it is. It starts black. One at a time: kInvalidCall while
  // another exists. After a reset it keeps its image but no longer shares the new back
  // buffer's memory (isBackBufferView tells).
  Status createBackBufferView(std::shared_ptr<Surface>* out);
  bool isBackBufferView(const Surface& surface) const;
  // The whole source onto the whole destination: same size and format, two different
  // surfaces, neither locked; else kInvalidCall.
  Status copyRects(Surface* source, Surface* destination);
  // Sides up to the caps' maximum texture size.
  Status createTexture(int width, int height, int levels, std::uint32_t usage, Format format, Pool pool,
                       std::shared_ptr<Texture>* out);
  Status createVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, Pool pool,
                            std::shared_ptr<VertexBuffer>* out);

  // kClearTarget with an ARGB colour, kClearZBuffer with z in 0..1 (kInvalidCall without a
  // depth buffer), kClearStencil (kInvalidCall without stencil bits). The whole target.
  Status clear(std::uint32_t flags, std::uint32_t colour, float z, std::uint32_t stencil);
  // Nested or unmatched calls give kInvalidCall.
  Status beginScene();
  Status endScene();

  // Stream 0 is drawn from; streams 1..15 are accepted and ignored.
  Status setStreamSource(int stream, std::shared_ptr<VertexBuffer> buffer, std::uint32_t stride);
  // A flexible vertex format. Drawing needs pre-transformed positions (kFvfXyzRhw).
  Status setVertexShader(std::uint32_t fvf);
  // Only 0 (no pixel shader).
  Status setPixelShader(std::uint32_t handle);
  Status setTexture(int stage, std::shared_ptr<Texture> texture);
  // Any state number below kRenderStateCount is kept; those the renderer does not know are
  // kept and otherwise ignored.
  Status setRenderState(RenderState state, std::uint32_t value);
  template <class E>
    requires std::is_enum_v<E>
  Status setRenderState(RenderState state, E value) {
    return setRenderState(state, static_cast<std::uint32_t>(value));
  }
  Status setTextureStageState(int stage, TextureStageState state, std::uint32_t value);
  template <class E>
    requires std::is_enum_v<E>
  Status setTextureStageState(int stage, TextureStageState state, E value) {
    return setTextureStageState(stage, state, static_cast<std::uint32_t>(value));
  }

  // 0 for a state number or stage out of range.
  std::uint32_t getRenderState(RenderState state) const;
  std::uint32_t getTextureStageState(int stage, TextureStageState state) const;
  std::shared_ptr<Texture> getTexture(int stage) const;
  std::shared_ptr<VertexBuffer> getStreamSource(int stream, std::uint32_t* stride) const;
  std::uint32_t getVertexShader() const;
  std::uint32_t getPixelShader() const;

  // Handles are numbers from 1 up; an unknown handle, a second begin, an end without begin,
  // or capturing / applying while recording give kInvalidCall.
  Status beginStateBlock();
  Status endStateBlock(std::uint32_t* handle);
  Status captureStateBlock(std::uint32_t handle);
  Status applyStateBlock(std::uint32_t handle);
  Status deleteStateBlock(std::uint32_t handle);

  // Triangle lists, strips and fans from stream 0, inside a scene. kInvalidCall for other
  // primitive types, no or a locked stream, a vertex format without kFvfXyzRhw, a stride
  // shorter than the vertex, or vertices beyond the buffer.
  Status drawPrimitive(PrimitiveType type, std::uint32_t startVertex, std::uint32_t primitiveCount);

 private:
  enum class Condition { Operational, Lost, NotReset };
  struct Buffers {
    std::shared_ptr<Surface> backBuffer;
    std::vector<float> depth;
  };

  Device(const DeviceCaps& caps, std::uint32_t behaviourFlags, platform::Presenter* focusWindow);
  // Checks the parameters against the window and builds the buffers they ask for.
  Status buildBuffers(const PresentParameters& params, platform::Presenter* window, Buffers* out) const;
  void install(const PresentParameters& params, platform::Presenter* window, Buffers&& buffers);
  void refreshCondition();
  bool operational() {
    refreshCondition();
    return condition_ == Condition::Operational;
  }
  RasterState rasterState() const;

  mutable std::mutex mutex_;
  const DeviceCaps caps_;
  const std::uint32_t behaviourFlags_;
  platform::Presenter* const focusWindow_;
  platform::Presenter* window_ = nullptr;
  PresentParameters params_;
  bool autoSize_ = false;
  Buffers buffers_;
  // A depth clear not yet written to the depth buffer (see Surface::fillLater).
  std::optional<float> pendingDepth_;
  Format depthFormat_ = Format::Unknown;
  Condition condition_ = Condition::Operational;
  bool inScene_ = false;
  // The window has been given the whole of this back buffer once.
  bool presentedWhole_ = false;
  std::vector<platform::Rect> changed_;

  DeviceState state_;
  std::optional<StateBlock> recording_;
  std::map<std::uint32_t, StateBlock> stateBlocks_;
  std::uint32_t nextStateBlock_ = 1;

  std::vector<RasterVertex> scratch_;
};

}  // namespace marivelle::gfx
