#pragma once
// The window a device presents into. The device asks it for the client size (the size of
// an automatically sized back buffer), for whether the window can take frames at all, and
// hands it each finished frame. A window that went away (hidden, its screen removed) says
// Lost; one whose surroundings changed in a way a new back buffer must follow (a screen
// mode change) says NeedsReset. A change of client size needs no word: the device compares
// sizes itself.

#include <cstdint>
#include <memory>
#include <span>

#include "platform/rect.h"

namespace marivelle::platform {

struct ClientSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const ClientSize&, const ClientSize&) = default;
};

enum class PresenterState { Ready, Lost, NeedsReset };

// Memory the window shows frames from without copying them: a device keeps its back buffer
// in it, so a finished frame is already where the display reads it.
class SharedFrame {
 public:
  virtual ~SharedFrame() = default;
  virtual std::uint8_t* bits() = 0;
  // Bytes from one row to the next; at least 4 x the width it was made for.
  virtual int pitch() const = 0;
  // Returns once the display has finished reading what was last presented from this memory,
  // so that it may be written again without the display showing half of the next frame.
  virtual void waitUntilRead() {}
};

class Presenter {
 public:
  virtual ~Presenter() = default;

  virtual ClientSize clientSize() const = 0;
  virtual PresenterState state() const = 0;

  // Memory for a back buffer of this size, rows `pitch` bytes apart (the drawing layer's own
  // row rule), that present() shows without a copy, or null: the device then keeps memory of
  // its own. Asked when a device is made and at each reset; the memory stays usable for as
  // long as anyone holds it, also after the window has gone.
  virtual std::shared_ptr<SharedFrame> shareFrame(int /*width*/, int /*height*/, int /*pitch*/) {
    return nullptr;
  }

  // One whole frame, rows of `pitch` bytes, 4 bytes per pixel in the order blue, green, red
  // and a fourth byte that carries nothing the window may rely on. The memory is only valid
  // during the call, unless it is a SharedFrame of this window, which is shown as it is.
  // False when the window could not take the frame; the device then counts itself lost.
  virtual bool present(const std::uint8_t* bgrx, int pitch, int width, int height) = 0;
  // A frame of the size last presented that differs from it only inside `changed` (none
  // may be given: nothing changed): a window may take only those parts, and shows the same
  // picture as after a present() of the whole. The frame's own choice; by default the whole.
  virtual bool presentChanged(const std::uint8_t* bgrx, int pitch, int width, int height,
                              std::span<const Rect> /*changed*/) {
    return present(bgrx, pitch, width, height);
  }

  // Asked by a device reset before it builds the new back buffer. 0 lets the reset go on and
  // makes the presenter Ready; a negative number (one of the drawing layer's failure
  // statuses) is what the reset then returns.
  virtual std::int32_t acceptReset() = 0;
};

}  // namespace marivelle::platform
