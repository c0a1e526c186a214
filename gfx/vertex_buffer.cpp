/*
 * Holds vertex bytes of a fixed length, zeroed at creation, and lends a range of them to one lock
 * holder at a time. The atomic flag taken by lock is given back by unlock.
 */
#include "gfx/vertex_buffer.h"

#include <algorithm>
#include <new>

namespace marivelle::gfx {

Status VertexBuffer::create(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, Pool pool,
                            std::shared_ptr<VertexBuffer>* out) {
  if (out == nullptr) return kInvalidCall;
  out->reset();
  if (length == 0 || length > kMaxVertexBufferBytes) return kInvalidCall;
  try {
    std::shared_ptr<VertexBuffer> buffer(new VertexBuffer({length, usage, fvf, pool}));
    buffer->bytes_.assign(length, 0);
    *out = std::move(buffer);
    return kOk;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

Status VertexBuffer::lock(std::uint32_t offset, std::uint32_t size, std::uint8_t** data, std::uint32_t flags) {
  if (data == nullptr) return kInvalidCall;
  *data = nullptr;
  const std::uint64_t length = bytes_.size();
  if (offset > length) return kInvalidCall;
  if (size == 0) size = static_cast<std::uint32_t>(length - offset);
  // The sum is taken in 64 bits: offset 16 with size 0xFFFFFFF8 would wrap to 8 in 32 bits and
  // pass the check.
  if (std::uint64_t{offset} + size > length) return kInvalidCall;
  bool expected = false;
  if (!locked_.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return kInvalidCall;
  // The fill covers the whole buffer, not just the range asked for, and comes after the flag is
  // taken so that a refused lock destroys nothing.
  if ((flags & kLockDiscard) != 0) std::fill(bytes_.begin(), bytes_.end(), std::uint8_t{0xCD});
  *data = bytes_.data() + offset;
  return kOk;
}

Status VertexBuffer::unlock() {
  bool expected = true;
  if (!locked_.compare_exchange_strong(expected, false, std::memory_order_acq_rel)) return kInvalidCall;
  return kOk;
}

}  // namespace marivelle::gfx
