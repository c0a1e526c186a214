#pragma once
// A frame in memory the X server reads itself (MIT-SHM): the device keeps its back buffer
// here, and presenting it is one request that names the segment — no copy of the pixels on
// our side, none in the socket. The memory is the server's to read from the put until the
// server has processed it; waitUntilRead() waits for that (one round trip, asked for right
// after the put, so by the time the next frame is written it has usually come back), but
// never for long: a server that does not answer within a fifth of a second is not waited
// for any more.
//
// The segment lives as long as the last holder of the frame, also after the window it was
// made for has gone; after the connection's owner cut the link only local memory is freed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include <xcb/xcb.h>
#include <xcb/shm.h>

#include "platform/presenter.h"
#include "platform/x11/display_link.h"

namespace marivelle::platform::x11 {

class ShmFrame final : public platform::SharedFrame {
 public:
  // Where the memory comes from: the server makes the segment and hands us its file
  // (MIT-SHM 1.2), falling back to a System V segment we make and the server attaches; or
  // the System V kind only.
  enum class Memory { FromServer, SystemV };

  // Memory for frames of width x height, rows `pitch` bytes apart, for windows of `depth`
  // on the screen of `window`. Null when the server cannot share memory with us (no MIT-SHM,
  // a server on another machine) or the memory cannot be had. A few round trips.
  static std::shared_ptr<ShmFrame> create(std::shared_ptr<DisplayLink> link, xcb_window_t window,
                                          std::uint8_t depth, int width, int height, int pitch,
                                          Memory memory = Memory::FromServer);
  ~ShmFrame() override;
  ShmFrame(const ShmFrame&) = delete;
  ShmFrame& operator=(const ShmFrame&) = delete;

  std::uint8_t* bits() override { return bits_; }
  int pitch() const override { return pitch_; }
  void waitUntilRead() override;

  int width() const { return width_; }
  int height() const { return height_; }
  Memory memory() const { return kind_ == Kind::Mapped ? Memory::FromServer : Memory::SystemV; }

  // Puts the frame at the corner of `window` (of the frame's depth), whose client area is
  // windowWidth x windowHeight, with what lies beyond the frame black. False once the link
  // is cut.
  bool put(xcb_window_t window, int windowWidth, int windowHeight);
  // The same, but only while the memory still holds what was last put (nobody has waited to
  // write it since): false otherwise.
  bool putAgainIfUnchanged(xcb_window_t window, int windowWidth, int windowHeight);
  // The whole frame at (x, y) of a drawable of the frame's depth on the same screen, with
  // nothing drawn around it: a window's children clip it, as the GC is made to.
  bool putAt(xcb_drawable_t drawable, int x, int y);

 private:
  enum class Kind { Mapped, Attached };
  ShmFrame(std::shared_ptr<DisplayLink> link, int width, int height, int pitch, std::uint8_t depth)
      : link_(std::move(link)), width_(width), height_(height), pitch_(pitch), depth_(depth) {}
  bool makeFromServer(xcb_connection_t* c);
  bool makeSystemV(xcb_connection_t* c);
  bool putLocked(xcb_window_t window, int windowWidth, int windowHeight);
  bool putImageLocked(xcb_drawable_t drawable, int x, int y, const xcb_rectangle_t* margins,
                      std::uint32_t count);
  std::size_t bytes() const { return static_cast<std::size_t>(pitch_) * static_cast<std::size_t>(height_); }

  const std::shared_ptr<DisplayLink> link_;
  const int width_, height_, pitch_;
  const std::uint8_t depth_;
  Kind kind_ = Kind::Mapped;
  std::uint8_t* bits_ = nullptr;
  xcb_shm_seg_t segment_ = 0;
  xcb_gcontext_t gc_ = 0;

  std::mutex mutex_;
  // The round trip asked for after the last put, while its answer is still to be taken.
  bool readPending_ = false;
  xcb_get_input_focus_cookie_t read_{};
  // The memory holds what was last put: nobody has been told it may write since.
  bool unchanged_ = false;
};

}  // namespace marivelle::platform::x11
