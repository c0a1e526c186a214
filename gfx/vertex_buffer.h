#pragma once
// Vertex memory the caller fills between Lock and Unlock and the device reads when drawing.
// A discarding lock hands back memory whose old content is gone: it is filled with a
// pattern (bytes 0xCD, floats near -4.3e8) so that code relying on the previous vertices
// draws visibly wrong instead of by luck.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/gfx_types.h"

namespace marivelle::gfx {

inline constexpr std::uint32_t kMaxVertexBufferBytes = 16u << 20;

struct VertexBufferDesc {
  std::uint32_t size = 0;
  std::uint32_t usage = 0;
  std::uint32_t fvf = 0;
  Pool pool = Pool::Default;
};

class VertexBuffer {
 public:
  // kInvalidCall for a length of 0 or above kMaxVertexBufferBytes, kOutOfMemory without memory.
  static Status create(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, Pool pool,
                       std::shared_ptr<VertexBuffer>* out);

  VertexBuffer(const VertexBuffer&) = delete;
  VertexBuffer& operator=(const VertexBuffer&) = delete;

  VertexBufferDesc getDesc() const { return desc_; }

  // size 0: from offset to the end (both 0: the whole buffer). kInvalidCall for a range outside the buffer or when
  // already locked.
  Status lock(std::uint32_t offset, std::uint32_t size, std::uint8_t** data, std::uint32_t flags);
  Status unlock();
  bool isLocked() const { return locked_.load(std::memory_order_acquire); }

  // The vertex bytes, for the device.
  const std::uint8_t* bytes() const { return bytes_.data(); }

 private:
  explicit VertexBuffer(const VertexBufferDesc& desc) : desc_(desc) {}

  VertexBufferDesc desc_;
  std::atomic<bool> locked_{false};
  std::vector<std::uint8_t> bytes_;
};

}  // namespace marivelle::gfx
