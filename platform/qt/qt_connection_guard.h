#pragma once
// Qt ends the process on the spot (exit) from inside its event processing once it finds its
// X connection broken, and the program sleeps inside that processing: the end would come
// before the program could take it the orderly way (the options stored, the desktop given
// back). Where Qt's event loop is GLib's, as on Debian's Qt, a source of a higher priority
// than Qt's own becomes ready as soon as the connection has an error: the loop's turn that
// sees the break dispatches that source alone and returns to the program, which then stops
// handing control to Qt. Elsewhere (QT_NO_GLIB) the guard does nothing, and the break is
// only noticed between two turns.

#include <memory>

struct xcb_connection_t;

namespace marivelle::platform {

class ConnectionGuard {
 public:
  // Null when there is nothing to guard with (no GLib loop, or no connection).
  static std::unique_ptr<ConnectionGuard> install(xcb_connection_t* connection);
  ~ConnectionGuard();
  ConnectionGuard(const ConnectionGuard&) = delete;
  ConnectionGuard& operator=(const ConnectionGuard&) = delete;

  struct Source;

 private:
  explicit ConnectionGuard(Source* source) : source_(source) {}
  Source* source_;
};

}  // namespace marivelle::platform
