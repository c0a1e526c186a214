/*
 * Opens a connection to the X server, finds the screen the display name selects, and shares the
 * connection through a DisplayLink that is cut before the connection closes. Each part is stored
 * in the object as soon as it exists, so the destructor can clean up an open that stops halfway.
 */
#include "platform/x11/own_connection.h"

#include <cstdlib>

namespace marivelle::platform::x11 {
namespace {

constexpr std::size_t kMaxHostName = 200;

std::string identityOf(const char* displayName, int screen) {
  const char* name = displayName != nullptr ? displayName : std::getenv("DISPLAY");
  char* host = nullptr;
  int display = 0, parsedScreen = 0;
  std::string out = "x11 ";
  // The host part stops once the text holds 200 characters, the "x11 " prefix included. The screen
  // comes from the caller, not from the parsed name: "box:1" on screen 0 gives "x11 box:1.0".
  if (name != nullptr && xcb_parse_display(name, &host, &display, &parsedScreen) != 0) {
    // Printable only: it names a key of the option store.
    for (const char* p = host; p != nullptr && *p != '\0' && out.size() < kMaxHostName; ++p)
      out.push_back(*p > 0x20 && *p < 0x7F && *p != '\\' ? *p : '_');
    std::free(host);
  }
  return out + ":" + std::to_string(display) + "." + std::to_string(screen);
}

}  // namespace

std::unique_ptr<OwnConnection> OwnConnection::open(const char* displayName) {
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(displayName, &screenNumber);
  // xcb_connect returns an object even on failure, and that object too must go through
  // xcb_disconnect.
  if (xcb_connection_has_error(c) != 0) {
    xcb_disconnect(c);
    return nullptr;
  }
  std::unique_ptr<OwnConnection> own(new OwnConnection());
  own->connection_ = c;
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return nullptr;
  own->screen_ = screens.data;
  own->screenNumber_ = screenNumber;
  own->link_ = std::make_shared<DisplayLink>(c);
  own->identity_ = identityOf(displayName, screenNumber);
  return own;
}

OwnConnection::~OwnConnection() {
  // Whatever outlives us (a frame someone still holds) finds the link cut and frees only
  // its own memory.
  if (link_) link_->cut();
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

int OwnConnection::fileDescriptor() const {
  return xcb_get_file_descriptor(connection_);
}

}  // namespace marivelle::platform::x11
