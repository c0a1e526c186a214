#pragma once
// An X connection that frames and window watches may outlive their owner with. Qt closes
// its connection when the application object goes, while a device may still hold a frame
// whose segment the server knows: the owner cuts the link before the connection closes,
// and from then on whatever needs the server does nothing (the server dropped what the
// connection held when it closed) and only the local memory is freed.

#include <shared_mutex>

#include <xcb/xcb.h>

namespace marivelle::platform::x11 {

class DisplayLink {
 public:
  // The owner keeps the connection open until it calls cut().
  explicit DisplayLink(xcb_connection_t* connection) : connection_(connection) {}
  DisplayLink(const DisplayLink&) = delete;
  DisplayLink& operator=(const DisplayLink&) = delete;

  // Runs `work` with the connection and returns true; false, without running it, once the
  // link is cut or the connection has failed. Uses may run side by side (XCB is
  // thread-safe); cut() waits for them.
  template <class Work>
  bool use(Work&& work) {
    std::shared_lock lock(mutex_);
    if (connection_ == nullptr || xcb_connection_has_error(connection_) != 0) return false;
    work(connection_);
    return true;
  }

  void cut();
  bool isCut() const;

 private:
  mutable std::shared_mutex mutex_;
  xcb_connection_t* connection_;
};

}  // namespace marivelle::platform::x11
