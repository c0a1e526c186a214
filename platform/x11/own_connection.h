#pragma once
// A connection of desktop mode's own to the X server. The root window's events (its
// exposures and its changes of size) and those of our desktop window come here and nowhere
// else, so taking them never changes what Qt's connection asks of the root; the frames
// drawn on the desktop need no order with the saver window's, which travel on Qt's.

#include <xcb/xcb.h>

#include <memory>
#include <string>

#include "platform/x11/display_link.h"

namespace marivelle::platform::x11 {

class OwnConnection {
 public:
  // To `displayName` (null: $DISPLAY), or null when it cannot be had.
  static std::unique_ptr<OwnConnection> open(const char* displayName = nullptr);
  ~OwnConnection();
  OwnConnection(const OwnConnection&) = delete;
  OwnConnection& operator=(const OwnConnection&) = delete;

  const std::shared_ptr<DisplayLink>& link() const { return link_; }
  const xcb_screen_t& screen() const { return *screen_; }
  int screenNumber() const { return screenNumber_; }
  // Becomes readable when the server has said something.
  int fileDescriptor() const;
  // The display as the user names it, host included: "x11 :0.0", "x11 box:1.0".
  const std::string& identity() const { return identity_; }

 private:
  OwnConnection() = default;
  xcb_connection_t* connection_ = nullptr;
  std::shared_ptr<DisplayLink> link_;
  const xcb_screen_t* screen_ = nullptr;
  int screenNumber_ = 0;
  std::string identity_;
};

}  // namespace marivelle::platform::x11
