#include "platform/x11/shm_frame.h"

#include <poll.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace marivelle::platform::x11 {
namespace {

// What an X request can address, and as much memory as one frame may take.
constexpr int kMaxSide = 16384;
constexpr std::size_t kMaxBytes = std::size_t{1} << 29;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

bool serverMakesSegments(xcb_connection_t* c, bool* present) {
  *present = false;
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_shm_id);
  if (extension == nullptr || extension->present == 0) return false;
  Reply<xcb_shm_query_version_reply_t> version(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
  if (!version) return false;
  *present = true;
  return version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2);
}

// A server that stops answering (stopped, hung, or ending as the program ends) must not
// hold the frame thread for ever: after this the memory is written all the same, at worst
// over a frame the server is still reading.
constexpr std::chrono::milliseconds kReadBound{200};

// Waits for the answer to `sequence`, for `bound` at most; the answer is dropped unread.
void awaitReply(xcb_connection_t* c, unsigned int sequence, std::chrono::milliseconds bound) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + bound;
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(c, sequence, &reply, &error) != 0) {
      std::free(reply);
      std::free(error);
      return;
    }
    if (xcb_connection_has_error(c) != 0) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) {
      xcb_discard_reply(c, sequence);
      return;
    }
    // Another thread (Qt's reader) may take what arrives before this one wakes: short naps,
    // asking again after each.
    pollfd readable{xcb_get_file_descriptor(c), POLLIN, 0};
    ::poll(&readable, 1, static_cast<int>(std::min<long long>(left.count(), 2)));
  }
}

}  // namespace

std::shared_ptr<ShmFrame> ShmFrame::create(std::shared_ptr<DisplayLink> link, xcb_window_t window,
                                           std::uint8_t depth, int width, int height, int pitch,
                                           Memory memory) {
  // The server reads rows of `pitch / 4` pixels and shows the first `width`.
  if (!link || window == XCB_NONE || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
      pitch < 4 * width || pitch % 4 != 0 ||
      static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height) > kMaxBytes)
    return nullptr;

  std::shared_ptr<ShmFrame> frame(new ShmFrame(link, width, height, pitch, depth));
  bool made = false;
  link->use([&](xcb_connection_t* c) {
    bool present = false;
    const bool fromServer = serverMakesSegments(c, &present);
    if (!present) return;
    made = (memory == Memory::FromServer && fromServer && frame->makeFromServer(c)) || frame->makeSystemV(c);
    if (!made) return;
    frame->gc_ = xcb_generate_id(c);
    const std::uint32_t noExposures = 0;
    Reply<xcb_generic_error_t> error(xcb_request_check(
        c, xcb_create_gc_checked(c, frame->gc_, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures)));
    if (error) {
      frame->gc_ = 0;
      made = false;
    }
  });
  // Whatever was made is given back by the destructor.
  return made ? frame : nullptr;
}

bool ShmFrame::makeFromServer(xcb_connection_t* c) {
  const xcb_shm_seg_t segment = xcb_generate_id(c);
  // Read-only for the server: it only ever reads frames from here.
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_shm_create_segment_reply_t> reply(xcb_shm_create_segment_reply(
      c, xcb_shm_create_segment(c, segment, static_cast<std::uint32_t>(bytes()), 1), &error));
  std::free(error);
  if (!reply) return false;
  int* fds = xcb_shm_create_segment_reply_fds(c, reply.get());
  if (reply->nfd != 1) {
    for (int i = 0; i < reply->nfd; ++i) ::close(fds[i]);
    xcb_shm_detach(c, segment);
    return false;
  }
  void* memory = ::mmap(nullptr, bytes(), PROT_READ | PROT_WRITE, MAP_SHARED, fds[0], 0);
  ::close(fds[0]);
  if (memory == MAP_FAILED) {
    xcb_shm_detach(c, segment);
    return false;
  }
  kind_ = Kind::Mapped;
  bits_ = static_cast<std::uint8_t*>(memory);
  segment_ = segment;
  return true;
}

bool ShmFrame::makeSystemV(xcb_connection_t* c) {
  // Ours alone: no other user's process may read or write our frames.
  const int id = ::shmget(IPC_PRIVATE, bytes(), IPC_CREAT | 0600);
  if (id < 0) return false;
  void* memory = ::shmat(id, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) {
    ::shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  const xcb_shm_seg_t segment = xcb_generate_id(c);
  Reply<xcb_generic_error_t> error(
      xcb_request_check(c, xcb_shm_attach_checked(c, segment, static_cast<std::uint32_t>(id), 1)));
  // Marked for removal now that both sides hold it: the system frees it when the last one
  // lets go, also should this process end without saying so.
  ::shmctl(id, IPC_RMID, nullptr);
  if (error) {
    ::shmdt(memory);
    return false;
  }
  kind_ = Kind::Attached;
  bits_ = static_cast<std::uint8_t*>(memory);
  segment_ = segment;
  return true;
}

ShmFrame::~ShmFrame() {
  link_->use([&](xcb_connection_t* c) {
    if (readPending_) xcb_discard_reply(c, read_.sequence);
    if (segment_ != 0) xcb_shm_detach(c, segment_);
    if (gc_ != 0) xcb_free_gc(c, gc_);
    xcb_flush(c);
  });
  // The server reads through a mapping or attachment of its own: ours may go at once.
  if (bits_ == nullptr) return;
  if (kind_ == Kind::Mapped)
    ::munmap(bits_, bytes());
  else
    ::shmdt(bits_);
}

void ShmFrame::waitUntilRead() {
  std::lock_guard lock(mutex_);
  unchanged_ = false;
  if (!readPending_) return;
  readPending_ = false;
  link_->use([&](xcb_connection_t* c) { awaitReply(c, read_.sequence, kReadBound); });
}

bool ShmFrame::put(xcb_window_t window, int windowWidth, int windowHeight) {
  std::lock_guard lock(mutex_);
  return putLocked(window, windowWidth, windowHeight);
}

bool ShmFrame::putAgainIfUnchanged(xcb_window_t window, int windowWidth, int windowHeight) {
  std::lock_guard lock(mutex_);
  return unchanged_ && putLocked(window, windowWidth, windowHeight);
}

bool ShmFrame::putAt(xcb_drawable_t drawable, int x, int y) {
  std::lock_guard lock(mutex_);
  return putImageLocked(drawable, x, y, nullptr, 0);
}

bool ShmFrame::putLocked(xcb_window_t window, int windowWidth, int windowHeight) {
  // A window larger than the frame (a resize the device has not followed yet) shows black
  // there rather than whatever was on the screen before. The GC's foreground is 0.
  xcb_rectangle_t margins[2];
  std::uint32_t count = 0;
  if (windowWidth > width_)
    margins[count++] = {static_cast<std::int16_t>(width_), 0,
                        static_cast<std::uint16_t>(windowWidth - width_),
                        static_cast<std::uint16_t>(windowHeight)};
  if (windowHeight > height_)
    margins[count++] = {0, static_cast<std::int16_t>(height_),
                        static_cast<std::uint16_t>(std::min(width_, windowWidth)),
                        static_cast<std::uint16_t>(windowHeight - height_)};
  return putImageLocked(window, 0, 0, margins, count);
}

bool ShmFrame::putImageLocked(xcb_drawable_t drawable, int x, int y, const xcb_rectangle_t* margins,
                              std::uint32_t count) {
  return link_->use([&](xcb_connection_t* c) {
    xcb_shm_put_image(c, drawable, gc_, static_cast<std::uint16_t>(pitch_ / 4),
                      static_cast<std::uint16_t>(height_), 0, 0, static_cast<std::uint16_t>(width_),
                      static_cast<std::uint16_t>(height_), static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment_,
                      0);
    if (count > 0) xcb_poly_fill_rectangle(c, drawable, gc_, count, margins);
    // Its answer says the server has processed the put, so it has read the memory.
    const xcb_get_input_focus_cookie_t read = xcb_get_input_focus(c);
    if (readPending_) xcb_discard_reply(c, read_.sequence);
    read_ = read;
    readPending_ = true;
    unchanged_ = true;
    xcb_flush(c);
  });
}

}  // namespace marivelle::platform::x11
