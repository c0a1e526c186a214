#pragma once
// Another X client for the backend tests: windows of its own to cover ours with, and the
// few requests a window manager would make. Every request is waited for, so the server has
// processed it when a call returns.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <xcb/xcb.h>

namespace marivelle::e2e {

class XClient {
 public:
  explicit XClient(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(c_) == 0) screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  }
  ~XClient() { xcb_disconnect(c_); }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool ok() const { return screen_ != nullptr; }
  xcb_connection_t* connection() const { return c_; }
  xcb_window_t root() const { return screen_->root; }

  // A mapped window of one colour at (x, y) on the root, above everything there.
  xcb_window_t window(int x, int y, int width, int height, std::uint32_t colour, bool map = true) {
    const xcb_window_t w = xcb_generate_id(c_);
    const std::uint32_t values[] = {colour};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen_->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL, values);
    if (map) xcb_map_window(c_, w);
    sync();
    return w;
  }
  void map(xcb_window_t w) {
    xcb_map_window(c_, w);
    sync();
  }
  void unmap(xcb_window_t w) {
    xcb_unmap_window(c_, w);
    sync();
  }
  void destroy(xcb_window_t w) {
    xcb_destroy_window(c_, w);
    sync();
  }
  void move(xcb_window_t w, int x, int y) {
    const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
    xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    sync();
  }
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r != nullptr ? r->atom : XCB_NONE;
    std::free(r);
    return a;
  }
  void setCardinal(xcb_window_t w, const char* name, std::uint32_t value) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom(name), XCB_ATOM_CARDINAL, 32, 1, &value);
    sync();
  }
  void setAtoms(xcb_window_t w, const char* name, const char* value) {
    const xcb_atom_t a = value != nullptr ? atom(value) : XCB_NONE;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom(name), XCB_ATOM_ATOM, 32, value != nullptr ? 1 : 0, &a);
    sync();
  }
  void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

 private:
  xcb_connection_t* c_;
  xcb_screen_t* screen_ = nullptr;
};

}  // namespace marivelle::e2e
