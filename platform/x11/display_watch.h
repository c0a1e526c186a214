#pragma once
// What the X server can tell a program that sleeps until something happens, on a connection
// of its own, so that everything it says wakes the program (the connection's descriptor
// becomes readable) and nothing of it mixes with Qt's traffic:
//   - the display's refreshes: with the Present extension, one notice at the next refresh of
//     the monitor a window is on, when asked for (PresentNotifyMSC, CompleteNotify);
//   - what may change whether a window can be seen: its own visibility, mapping and state,
//     the windows on the root (mapped, unmapped, moved, restacked), the screen saver.
// The answers to requests others send on the connection (a WindowVisibility made on its
// link) wake the program too. User-interface thread only.

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <memory>

#include "platform/x11/display_link.h"
#include "platform/x11/own_connection.h"

namespace marivelle::platform::x11 {

class DisplayWatch {
 public:
  // On `displayName` (null: $DISPLAY); null when it cannot be reached.
  static std::unique_ptr<DisplayWatch> open(const char* displayName = nullptr);
  ~DisplayWatch();
  DisplayWatch(const DisplayWatch&) = delete;
  DisplayWatch& operator=(const DisplayWatch&) = delete;

  int fileDescriptor() const { return connection_->fileDescriptor(); }
  const std::shared_ptr<DisplayLink>& link() const { return connection_->link(); }
  xcb_window_t root() const { return connection_->screen().root; }

  // Whether the server tells of its refreshes (Present).
  bool tellsRefreshes() const { return presentOpcode_ != 0; }
  // Asks for a notice at the next refresh of the monitor `window` shows on (the root: the
  // primary one's); a later request replaces one not yet answered. False when it cannot be
  // asked.
  bool askRefresh(xcb_window_t window);

  // Watches what may change whether `window` can be seen, until forget().
  void watch(xcb_window_t window);
  void forget(xcb_window_t window);

  struct Heard {
    bool refresh = false;  // the refresh asked for came
    bool sight = false;    // something that may change what can be seen
  };
  // Everything the server has said since the last call, from the socket or from what the
  // connection read meanwhile. Never waits.
  Heard take();

 private:
  explicit DisplayWatch(std::unique_ptr<OwnConnection> connection);

  std::unique_ptr<OwnConnection> connection_;
  std::uint8_t presentOpcode_ = 0;
  std::uint8_t screenSaverEvent_ = 0;  // its first event; 0 without the extension
  xcb_atom_t netWmState_ = XCB_NONE, wmState_ = XCB_NONE;
  std::map<xcb_window_t, std::uint32_t> presentEvents_;  // window -> its event id
  std::uint32_t serial_ = 0;
  bool rootWatched_ = false;
};

}  // namespace marivelle::platform::x11
