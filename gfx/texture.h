#pragma once
// A single-level texture in system memory ("managed": it survives a device reset). The
// texels are written through LockRect in their own format; at UnlockRect they are expanded
// once to 8 bits per channel for sampling (4-bit channels by replication, a4 x 17), so
// drawing never decodes texels.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/gfx_types.h"
#include "gfx/pixel_memory.h"

namespace marivelle::gfx {

class Texture {
 public:
  // Formats: A4R4G4B4, A8R8G8B8, X8R8G8B8, R5G6B5, A1R5G5B5, X1R5G5B5. `levels` 0 or 1 (one
  // level either way); more levels, render-target or depth usage, or a side outside
  // 1..kMaxSurfaceSide give kInvalidCall, missing memory kOutOfMemory. Texels start at 0.
  static Status create(int width, int height, int levels, std::uint32_t usage, Format format, Pool pool,
                       std::shared_ptr<Texture>* out);

  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  int getLevelCount() const { return 1; }
  Status getLevelDesc(int level, SurfaceDesc* desc) const;
  // Level 0 only; kInvalidCall for another level or when already locked.
  Status lockRect(int level, LockedRect* locked, std::uint32_t flags = 0);
  Status unlockRect(int level);
  bool isLocked() const { return locked_.load(std::memory_order_acquire); }
  Pool pool() const { return pool_; }

  // Texels as 0xAARRGGBB, rows of width, as of the last unlock. For the renderer.
  const std::uint32_t* expandedTexels() const { return expanded_.data(); }
  int width() const { return memory_.width(); }
  int height() const { return memory_.height(); }

 private:
  Texture(Format format, Pool pool) : format_(format), pool_(pool) {}
  void expand();

  Format format_;
  Pool pool_;
  std::atomic<bool> locked_{false};
  PixelMemory memory_;
  std::vector<std::uint32_t> expanded_;
};

// One texel of `format` as 0xAARRGGBB, channels widened by bit replication.
std::uint32_t expandTexel(Format format, std::uint32_t texel);

}  // namespace marivelle::gfx
