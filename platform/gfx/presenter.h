#pragma once
// The window a device presents into. The device asks it for the client size (the size of
// an automatically sized back buffer), for whether the window can take frames at all, and
// hands it each finished frame. A window that went away (hidden, its screen removed) says
// Lost; one whose surroundings changed in a way a new back buffer must follow (a screen
// mode change) says NeedsReset. A change of client size needs no word: the device compares
// sizes itself.

#include <cstdint>

#include "platform/gfx/gfx_types.h"

namespace marivelle::gfx {

struct ClientSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const ClientSize&, const ClientSize&) = default;
};

enum class PresenterState { Ready, Lost, NeedsReset };

class Presenter {
 public:
  virtual ~Presenter() = default;

  virtual ClientSize clientSize() const = 0;
  virtual PresenterState state() const = 0;

  // One whole frame, rows of `pitch` bytes, 4 bytes per pixel in the order blue, green, red
  // and a fourth byte that carries nothing the window may rely on. The memory is only valid
  // during the call. False when the window could not take the frame; the device then counts
  // itself lost.
  virtual bool present(const std::uint8_t* bgrx, int pitch, int width, int height) = 0;

  // Asked by a device reset before it builds the new back buffer. kOk lets the reset go on
  // and makes the presenter Ready; a failure status is what the reset then returns.
  virtual Status acceptReset() = 0;
};

}  // namespace marivelle::gfx
