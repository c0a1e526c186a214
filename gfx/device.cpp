/*
 * Implements a Direct3D-style device that keeps its back buffer and depth values in memory and
 * shows frames through a platform::Presenter window. Creation and reset share two steps:
 * buildBuffers checks the parameters and allocates into a separate Buffers, then install swaps
 * that in and restores default state. The condition is worked out by polling the window and
 * decides whether presenting, clearing and starting a scene may go ahead. Between beginStateBlock
 * and endStateBlock most setters write to the recording instead of the current state. Mutable
 * state is guarded by mutex_, which the private helpers expect their caller to hold.
 */
#include "gfx/device.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace marivelle::gfx {
namespace {

constexpr int kMaxStreams = 16;
constexpr std::uint32_t kMaxStride = 2048;

bool isBackBufferFormat(Format format) { return format == Format::X8R8G8B8 || format == Format::A8R8G8B8; }

}  // namespace

Device::Device(const DeviceCaps& caps, std::uint32_t behaviourFlags, platform::Presenter* focusWindow)
    : caps_(caps), behaviourFlags_(behaviourFlags), focusWindow_(focusWindow) {}

Device::~Device() = default;

// The result is cleared first and filled last, so a failure leaves it null and a caller never
// receives a half-built device. No lock is taken because nobody else can see the device yet.
// Running out of memory comes back as a status, not as an exception.
Status Device::create(const DeviceCaps& caps, std::uint32_t behaviourFlags, platform::Presenter* focusWindow,
                      const PresentParameters& params, std::shared_ptr<Device>* out) {
  if (out == nullptr) return kInvalidCall;
  out->reset();
  platform::Presenter* window = params.deviceWindow != nullptr ? params.deviceWindow : focusWindow;
  if (window == nullptr) return kInvalidCall;
  try {
    std::shared_ptr<Device> device(new Device(caps, behaviourFlags, focusWindow));
    Buffers buffers;
    const Status status = device->buildBuffers(params, window, &buffers);
    if (failed(status)) return status;
    device->install(params, window, std::move(buffers));
    *out = std::move(device);
    return kOk;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

// Writes only to the given Buffers and changes nothing in the device, so a refused reset still has
// its old buffers. The parameter checks come before any allocation.
Status Device::buildBuffers(const PresentParameters& params, platform::Presenter* window, Buffers* out) const {
  if (window == nullptr) return kInvalidCall;
  if (!params.windowed) return kNotAvailable;
  // A count of 0 or 1 gives the same single back buffer.
  if (params.backBufferCount > 1 || params.backBufferCount < 0 || params.multiSampleType != 0) return kInvalidCall;
  if (!isBackBufferFormat(params.backBufferFormat)) return kNotAvailable;
  if (params.enableAutoDepthStencil && !isDepthFormat(params.autoDepthStencilFormat)) return kInvalidCall;
  if (window->state() == platform::PresenterState::Lost) return kDeviceLost;

  int width = params.backBufferWidth, height = params.backBufferHeight;
  if (width < 0 || height < 0) return kInvalidCall;
  // Zero means "take this side from the window": with both sides 0, an 800 x 600 client area gives
  // an 800 x 600 buffer. A window with no client area leaves the side at 0, which the range check
  // below refuses.
  const platform::ClientSize client = window->clientSize();
  if (width == 0) width = client.width;
  if (height == 0) height = client.height;
  if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return kInvalidCall;

  const bool lockable = (params.flags & kPresentFlagLockableBackBuffer) != 0;
  // In the window's own memory where it offers some: a presented frame then needs no copy.
  Status status = kInvalidCall;
  // The status starts as a failure, so both a window that offers no frame and a frame that
  // createOn refuses lead to the ordinary allocation below. The pitch uses 4 bytes per pixel
  // because both accepted back buffer formats are 32 bits wide.
  if (std::shared_ptr<platform::SharedFrame> frame = window->shareFrame(width, height, PixelMemory::pitchFor(width, 4)))
    status = Surface::createOn(std::move(frame), params.backBufferFormat, width, height, lockable,
                               &out->backBuffer);
  if (failed(status))
    status = Surface::create(params.backBufferFormat, width, height, lockable, &out->backBuffer);
  if (failed(status)) return status;
  if (params.enableAutoDepthStencil) {
    try {
      // One float per pixel whatever the depth format asked for, starting at the far end, 1.0. A
      // 640 x 480 buffer holds 307,200 floats, or 1,228,800 bytes. An empty vector is how clear
      // recognises a device without depth.
      out->depth.assign(static_cast<std::size_t>(width) * height, 1.0f);
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
  }
  return kOk;
}

// Call only after buildBuffers has succeeded. Render states, textures, the stream source, an open
// scene and an unfinished recording are all discarded; finished state blocks stay in stateBlocks_
// and keep their handles. A depth clear still pending is dropped too, since it was meant for the
// old buffer.
void Device::install(const PresentParameters& params, platform::Presenter* window, Buffers&& buffers) {
  params_ = params;
  window_ = window;
  autoSize_ = params.backBufferWidth == 0 || params.backBufferHeight == 0;
  buffers_ = std::move(buffers);
  pendingDepth_.reset();
  depthFormat_ = params.enableAutoDepthStencil ? params.autoDepthStencilFormat : Format::Unknown;
  state_ = defaultDeviceState(params.enableAutoDepthStencil);
  recording_.reset();
  inScene_ = false;
  // The window has not shown the new buffer yet, so the next presentChanged must send the whole
  // frame.
  presentedWhole_ = false;
  condition_ = Condition::Operational;
}

// Moves the condition only towards less usable states, apart from Lost becoming NotReset when the
// window returns. Only install brings it back to Operational.
void Device::refreshCondition() {
  const platform::PresenterState window = window_->state();
  if (window == platform::PresenterState::Lost) {
    condition_ = Condition::Lost;
    return;
  }
  // A device that was lost stays unusable until it is reset, even once its window is back.
  if (condition_ == Condition::Lost) condition_ = Condition::NotReset;
  if (condition_ != Condition::Operational) return;
  if (window == platform::PresenterState::NeedsReset) {
    condition_ = Condition::NotReset;
    return;
  }
  // A buffer sized from the window has to follow it: an 800 x 600 buffer whose window grows to
  // 1024 x 768 now needs a reset. With both sides given explicitly, the client size is not
  // compared.
  if (autoSize_) {
    const SurfaceDesc desc = buffers_.backBuffer->getDesc();
    if (window_->clientSize() != platform::ClientSize{desc.width, desc.height}) condition_ = Condition::NotReset;
  }
}

DeviceCaps Device::getDeviceCaps() const { return caps_; }
std::uint32_t Device::getBehaviourFlags() const { return behaviourFlags_; }

Status Device::testCooperativeLevel() {
  std::lock_guard lock(mutex_);
  refreshCondition();
  switch (condition_) {
    case Condition::Lost: return kDeviceLost;
    case Condition::NotReset: return kDeviceNotReset;
    default: return kOk;
  }
}

Status Device::reset(const PresentParameters& params) {
  std::lock_guard lock(mutex_);
  refreshCondition();
  if (condition_ == Condition::Lost) return kDeviceLost;
  platform::Presenter* window = params.deviceWindow != nullptr ? params.deviceWindow : focusWindow_;
  // A reset that fails leaves the device waiting for the next one, as Direct3D does.
  condition_ = Condition::NotReset;
  // A count above one means somebody outside still holds the back buffer, for example from
  // getBackBuffer. It must be released before a reset, or the holder would go on using a surface
  // the device has dropped.
  if (buffers_.backBuffer.use_count() > 1) return kInvalidCall;
  Buffers buffers;
  const Status status = buildBuffers(params, window, &buffers);
  if (failed(status)) return status;
  // The window is asked only once the new buffers exist, so a failed allocation never reaches it.
  // If it refuses, the new buffers are freed on return and the old ones remain installed.
  const Status accepted = window->acceptReset();
  if (failed(accepted)) return accepted;
  install(params, window, std::move(buffers));
  return kOk;
}

Status Device::present() {
  std::lock_guard lock(mutex_);
  if (!operational()) return kDeviceLost;
  Surface& back = *buffers_.backBuffer;
  // A locked buffer may still be being written to, so it is not shown.
  if (back.isLocked()) return kInvalidCall;
  const PixelMemory& m = back.pixelsToRead();
  // A window that cannot take the frame counts as lost at once, without waiting for the next poll.
  if (!window_->present(m.data(), m.pitch(), m.width(), m.height())) {
    condition_ = Condition::Lost;
    return kDeviceLost;
  }
  presentedWhole_ = true;
  return kOk;
}

// Sends only the given rectangles, which is enough only if the window already holds an earlier
// whole frame. Otherwise present sends everything, or reports why it cannot.
Status Device::presentChanged(std::span<const PixelRect> changed) {
  {
    std::lock_guard lock(mutex_);
    if (presentedWhole_ && operational()) {
      Surface& back = *buffers_.backBuffer;
      if (back.isLocked()) return kInvalidCall;
      const PixelMemory& m = back.pixelsToRead();
      // The list is a member so its storage can be reused from frame to frame.
      changed_.clear();
      for (const PixelRect& r : changed) {
        // Rectangles may reach past the buffer: on one 640 wide, -5 to 10 becomes 0 to 10. Those
        // with nothing left inside are not passed on.
        const platform::Rect clipped{std::max(r.left, 0), std::max(r.top, 0),
                                     std::min(r.right, m.width()), std::min(r.bottom, m.height())};
        if (!clipped.empty()) changed_.push_back(clipped);
      }
      if (!window_->presentChanged(m.data(), m.pitch(), m.width(), m.height(), changed_)) {
        condition_ = Condition::Lost;
        return kDeviceLost;
      }
      // The inner block ends before present is called, because present locks mutex_ itself.
      return kOk;
    }
  }
  return present();
}

// The caller shares ownership, and while it keeps the pointer a reset is refused. Only index 0
// exists.
Status Device::getBackBuffer(int index, std::shared_ptr<Surface>* out) {
  if (out == nullptr) return kInvalidCall;
  std::lock_guard lock(mutex_);
  out->reset();
  if (index != 0) return kInvalidCall;
  *out = buffers_.backBuffer;
  return kOk;
}

Status Device::getRenderTarget(std::shared_ptr<Surface>* out) { return getBackBuffer(0, out); }

Status Device::createImageSurface(int width, int height, Format format, std::shared_ptr<Surface>* out) {
  std::lock_guard lock(mutex_);
  return Surface::create(format, width, height, true, out);
}

Status Device::createBackBufferView(std::shared_ptr<Surface>* out) {
  if (out == nullptr) return kInvalidCall;
  std::lock_guard lock(mutex_);
  return Surface::createView(buffers_.backBuffer, out);
}

bool Device::isBackBufferView(const Surface& surface) const {
  std::lock_guard lock(mutex_);
  return surface.role_ == Surface::Role::View && surface.sharesPixelsWith(*buffers_.backBuffer);
}

// Copies a whole surface to another of the same format and size; there is no conversion or
// scaling.
Status Device::copyRects(Surface* source, Surface* destination) {
  std::lock_guard lock(mutex_);
  if (source == nullptr || destination == nullptr || source == destination) return kInvalidCall;
  const SurfaceDesc from = source->getDesc(), to = destination->getDesc();
  if (from.format != to.format || from.width != to.width || from.height != to.height) return kInvalidCall;
  if (source->isLocked() || destination->isLocked()) return kInvalidCall;
  // Only the back buffer depends on the device being usable; copies between other surfaces work
  // even while the window is lost.
  if (destination == buffers_.backBuffer.get() && !operational()) return kDeviceLost;
  if (source->role_ == Surface::Role::View && destination->role_ == Surface::Role::BackBuffer &&
      source->sharesPixelsWith(*destination)) {
    // The image is already where the back buffer keeps its pixels.
    destination->takeFromView();
    return kOk;
  }
  const PixelMemory& src = source->pixelsToRead();
  PixelMemory& dst = destination->pixelsToReplace();
  if (&src == &dst) return kOk;  // the back buffer onto its own view
  // Rows are copied one at a time because the two pitches may differ. Only pixel bytes are copied,
  // 2560 for a row of 640 four-byte pixels, so padding is left alone.
  const std::size_t rowBytes = static_cast<std::size_t>(from.width) * bytesPerPixel(from.format);
  for (int y = 0; y < from.height; ++y) std::memcpy(dst.row(y), src.row(y), rowBytes);
  return kOk;
}

Status Device::createTexture(int width, int height, int levels, std::uint32_t usage, Format format, Pool pool,
                             std::shared_ptr<Texture>* out) {
  std::lock_guard lock(mutex_);
  if (out != nullptr) out->reset();
  if (width > caps_.maxTextureWidth || height > caps_.maxTextureHeight) return kInvalidCall;
  return Texture::create(width, height, levels, usage, format, pool, out);
}

Status Device::createVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, Pool pool,
                                  std::shared_ptr<VertexBuffer>* out) {
  std::lock_guard lock(mutex_);
  return VertexBuffer::create(length, usage, fvf, pool, out);
}

Status Device::clear(std::uint32_t flags, std::uint32_t colour, float z, std::uint32_t /*stencil*/) {
  std::lock_guard lock(mutex_);
  // The flags are checked before anything is cleared, so a refused call changes neither colour nor
  // depth.
  if ((flags & kClearZBuffer) != 0 && buffers_.depth.empty()) return kInvalidCall;
  if ((flags & kClearStencil) != 0 && !hasStencil(depthFormat_)) return kInvalidCall;
  if (!operational()) return kDeviceLost;
  Surface& back = *buffers_.backBuffer;
  if (back.isLocked()) return kInvalidCall;
  // X8R8G8B8 has no alpha of its own, so its top byte is forced to opaque: 0x00123456 is stored as
  // 0xFF123456.
  if ((flags & kClearTarget) != 0)
    back.fillLater(back.getDesc().format == Format::A8R8G8B8 ? colour : (colour | 0xFF000000u));
  // NaN stays NaN and fails every test but Always. Written when a draw first needs it.
  if ((flags & kClearZBuffer) != 0) pendingDepth_ = std::clamp(z, 0.0f, 1.0f);
  return kOk;
}

Status Device::beginScene() {
  std::lock_guard lock(mutex_);
  if (!operational()) return kDeviceLost;
  if (inScene_) return kInvalidCall;
  inScene_ = true;
  return kOk;
}

// Does not ask whether the device is usable, so a scene begun before the window was lost can still
// be closed.
Status Device::endScene() {
  std::lock_guard lock(mutex_);
  if (!inScene_) return kInvalidCall;
  inScene_ = false;
  return kOk;
}

Status Device::setStreamSource(int stream, std::shared_ptr<VertexBuffer> buffer, std::uint32_t stride) {
  std::lock_guard lock(mutex_);
  if (stream < 0 || stream >= kMaxStreams || stride > kMaxStride) return kInvalidCall;
  // Streams 1 to 15 are accepted but not kept; only stream 0 is stored.
  if (stream != 0) return kOk;
  if (recording_) {
    recording_->recordStreamSource(std::move(buffer), stride);
  } else {
    state_.streamSource = std::move(buffer);
    state_.streamStride = stride;
  }
  return kOk;
}

Status Device::setVertexShader(std::uint32_t fvf) {
  std::lock_guard lock(mutex_);
  if (recording_) recording_->recordVertexShader(fvf);
  else state_.vertexShader = fvf;
  return kOk;
}

Status Device::setPixelShader(std::uint32_t handle) {
  std::lock_guard lock(mutex_);
  // Only 0, no pixel shader, is accepted.
  if (handle != 0) return kInvalidCall;
  state_.pixelShader = 0;
  return kOk;
}

Status Device::setTexture(int stage, std::shared_ptr<Texture> texture) {
  std::lock_guard lock(mutex_);
  if (stage < 0 || stage >= kTextureStageCount) return kInvalidCall;
  if (recording_) recording_->recordTexture(stage, std::move(texture));
  else state_.textures[stage] = std::move(texture);
  return kOk;
}

Status Device::setRenderState(RenderState state, std::uint32_t value) {
  // The cast to unsigned makes a negative value huge, so the single upper bound below also catches
  // it.
  const auto index = static_cast<std::uint32_t>(state);
  std::lock_guard lock(mutex_);
  if (index >= kRenderStateCount) return kInvalidCall;
  if (recording_) recording_->recordRenderState(index, value);
  else state_.renderStates[index] = value;
  return kOk;
}

Status Device::setTextureStageState(int stage, TextureStageState state, std::uint32_t value) {
  const auto index = static_cast<std::uint32_t>(state);
  std::lock_guard lock(mutex_);
  if (stage < 0 || stage >= kTextureStageCount || index >= kTextureStageStateCount) return kInvalidCall;
  if (recording_) recording_->recordStageState(stage, index, value);
  else state_.stageStates[stage][index] = value;
  return kOk;
}

// Reads the current state, so a value set while recording does not show here until the block is
// applied. An index out of range gives 0.
std::uint32_t Device::getRenderState(RenderState state) const {
  const auto index = static_cast<std::uint32_t>(state);
  std::lock_guard lock(mutex_);
  return index < kRenderStateCount ? state_.renderStates[index] : 0;
}

std::uint32_t Device::getTextureStageState(int stage, TextureStageState state) const {
  const auto index = static_cast<std::uint32_t>(state);
  std::lock_guard lock(mutex_);
  if (stage < 0 || stage >= kTextureStageCount || index >= kTextureStageStateCount) return 0;
  return state_.stageStates[stage][index];
}

std::shared_ptr<Texture> Device::getTexture(int stage) const {
  std::lock_guard lock(mutex_);
  if (stage < 0 || stage >= kTextureStageCount) return nullptr;
  return state_.textures[stage];
}

std::shared_ptr<VertexBuffer> Device::getStreamSource(int stream, std::uint32_t* stride) const {
  std::lock_guard lock(mutex_);
  if (stride != nullptr) *stride = stream == 0 ? state_.streamStride : 0;
  return stream == 0 ? state_.streamSource : nullptr;
}

std::uint32_t Device::getVertexShader() const {
  std::lock_guard lock(mutex_);
  return state_.vertexShader;
}

std::uint32_t Device::getPixelShader() const {
  std::lock_guard lock(mutex_);
  return state_.pixelShader;
}

// Recordings do not nest; a second begin is refused and the first goes on.
Status Device::beginStateBlock() {
  std::lock_guard lock(mutex_);
  if (recording_) return kInvalidCall;
  recording_.emplace();
  return kOk;
}

Status Device::endStateBlock(std::uint32_t* handle) {
  std::lock_guard lock(mutex_);
  if (handle == nullptr || !recording_) return kInvalidCall;
  try {
    // Handles count upwards, so deleting a block does not free its number for the next one.
    const std::uint32_t id = nextStateBlock_++;
    stateBlocks_.emplace(id, std::move(*recording_));
    // A moved-from optional still counts as holding a value, so without this reset the setters
    // would go on recording.
    recording_.reset();
    *handle = id;
    return kOk;
  } catch (const std::bad_alloc&) {
    // The recording is abandoned so that the setters act on the current state again.
    recording_.reset();
    return kOutOfMemory;
  }
}

Status Device::captureStateBlock(std::uint32_t handle) {
  std::lock_guard lock(mutex_);
  const auto it = stateBlocks_.find(handle);
  // Refused during a recording, like applyStateBlock; deleteStateBlock is allowed at that time.
  if (recording_ || it == stateBlocks_.end()) return kInvalidCall;
  it->second.capture(state_);
  return kOk;
}

Status Device::applyStateBlock(std::uint32_t handle) {
  std::lock_guard lock(mutex_);
  const auto it = stateBlocks_.find(handle);
  if (recording_ || it == stateBlocks_.end()) return kInvalidCall;
  it->second.applyTo(state_);
  return kOk;
}

Status Device::deleteStateBlock(std::uint32_t handle) {
  std::lock_guard lock(mutex_);
  return stateBlocks_.erase(handle) == 1 ? kOk : kInvalidCall;
}

}  // namespace marivelle::gfx
