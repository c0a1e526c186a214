/*
 * Listens to the X server on a separate connection and boils what arrives down to two flags. The
 * constructor finds out which extensions the server has, and askRefresh() and watch() only send
 * requests. What those requests cause arrives later as events, which take() sorts into a refresh
 * or a possible change of sight. serial_ ties a refresh notice to the latest askRefresh(), and a
 * zero presentOpcode_ or screenSaverEvent_ stands for an extension that cannot be used.
 */
#include "platform/x11/display_watch.h"

#include <xcb/present.h>
#include <xcb/screensaver.h>

#include <cstdlib>
#include <cstring>

namespace marivelle::platform::x11 {
namespace {

struct FreeDeleter {
  // xcb allocates replies and events with malloc, so they must go back through free and not
  // delete.
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t atomOf(xcb_connection_t* c, const char* name) {
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : XCB_NONE;
}

}  // namespace

std::unique_ptr<DisplayWatch> DisplayWatch::open(const char* displayName) {
  std::unique_ptr<OwnConnection> connection = OwnConnection::open(displayName);
  if (!connection) return nullptr;
  return std::unique_ptr<DisplayWatch>(new DisplayWatch(std::move(connection)));
}

DisplayWatch::DisplayWatch(std::unique_ptr<OwnConnection> connection)
    : connection_(std::move(connection)) {
  link()->use([&](xcb_connection_t* c) {
    // Both prefetches are sent before the first xcb_get_extension_data() blocks, so the two
    // answers share one round trip.
    xcb_prefetch_extension_data(c, &xcb_present_id);
    xcb_prefetch_extension_data(c, &xcb_screensaver_id);
    if (const xcb_query_extension_reply_t* present = xcb_get_extension_data(c, &xcb_present_id);
        present != nullptr && present->present != 0) {
      Reply<xcb_present_query_version_reply_t> version(xcb_present_query_version_reply(
          c, xcb_present_query_version(c, XCB_PRESENT_MAJOR_VERSION, XCB_PRESENT_MINOR_VERSION),
          nullptr));
      // Set only once the version reply has come, so a nonzero opcode means that Present has
      // answered and askRefresh() may use it.
      if (version) presentOpcode_ = present->major_opcode;
    }
    if (const xcb_query_extension_reply_t* saver = xcb_get_extension_data(c, &xcb_screensaver_id);
        saver != nullptr && saver->present != 0)
      screenSaverEvent_ = saver->first_event;
    // An atom that could not be had stays XCB_NONE, which no property notice carries, so the
    // comparison in take() then simply does not match.
    netWmState_ = atomOf(c, "_NET_WM_STATE");
    wmState_ = atomOf(c, "WM_STATE");
  });
}

// Runs before connection_ is destroyed as a member, so the link can still carry these last
// requests.
DisplayWatch::~DisplayWatch() {
  link()->use([&](xcb_connection_t* c) {
    for (const auto& [window, event] : presentEvents_)
      xcb_present_select_input(c, event, window, XCB_PRESENT_EVENT_MASK_NO_EVENT);
    xcb_flush(c);
  });
}

// Each request raises serial_. Two calls before any answer send serials 1 and 2; the notice for 1
// then no longer equals serial_, and only the one for 2 sets Heard::refresh.
bool DisplayWatch::askRefresh(xcb_window_t window) {
  if (presentOpcode_ == 0 || window == XCB_NONE) return false;
  return link()->use([&](xcb_connection_t* c) {
    auto it = presentEvents_.find(window);
    // One event id is kept for each window. Selecting again under a new id would add a second
    // selection, and each completion would then arrive twice.
    if (it == presentEvents_.end()) {
      const std::uint32_t event = xcb_generate_id(c);
      xcb_present_select_input(c, event, window, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
      it = presentEvents_.emplace(window, event).first;
    }
    // The next refresh whatever the count now: divisor 1, remainder 0.
    xcb_present_notify_msc(c, window, ++serial_, 0, 1, 0);
    // xcb buffers requests. Without the flush the caller could sleep on the descriptor waiting for
    // a notice that was never asked for.
    xcb_flush(c);
  });
}

void DisplayWatch::watch(xcb_window_t window) {
  link()->use([&](xcb_connection_t* c) {
    const std::uint32_t own = XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                              XCB_EVENT_MASK_PROPERTY_CHANGE;
    // A client has one event mask on a window and this replaces it, so watching the same window
    // twice does no harm.
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &own);
    // The root is selected once for the life of the connection; forget() leaves that in place for
    // the other watched windows.
    if (!rootWatched_) {
      rootWatched_ = true;
      // On this connection only: Qt's own wishes of the root stay as they are.
      const std::uint32_t onRoot = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
      xcb_change_window_attributes(c, root(), XCB_CW_EVENT_MASK, &onRoot);
      if (screenSaverEvent_ != 0)
        xcb_screensaver_select_input(
            c, root(), XCB_SCREENSAVER_EVENT_NOTIFY_MASK | XCB_SCREENSAVER_EVENT_CYCLE_MASK);
    }
    xcb_flush(c);
  });
}

void DisplayWatch::forget(xcb_window_t window) {
  presentEvents_.erase(window);
  link()->use([&](xcb_connection_t* c) {
    const std::uint32_t none = 0;
    // The window may be gone already; the error that says so is taken with the events.
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &none);
    xcb_flush(c);
  });
}

DisplayWatch::Heard DisplayWatch::take() {
  Heard heard;
  link()->use([&](xcb_connection_t* c) {
    // The poll gives null when nothing is queued, which ends the loop. The cases below leave the
    // switch and not the loop, so each event reaches the free() at the bottom.
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      // The top bit marks an event another client sent. Masking it makes 0x9C count as 0x1C,
      // PropertyNotify, like one from the server.
      const std::uint8_t type = event->response_type & 0x7F;
      switch (type) {
        case XCB_GE_GENERIC: {
          const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
          // Extensions share this one event type and number their own events separately, so both
          // the opcode and the event number have to match.
          if (ge->extension == presentOpcode_ &&
              ge->event_type == XCB_PRESENT_EVENT_COMPLETE_NOTIFY) {
            const auto* done = reinterpret_cast<const xcb_present_complete_notify_event_t*>(event);
            // An answer to an earlier request, replaced since, is no refresh of ours.
            if (done->kind == XCB_PRESENT_COMPLETE_KIND_NOTIFY_MSC && done->serial == serial_)
              heard.refresh = true;
          }
          break;
        }
        case XCB_PROPERTY_NOTIFY: {
          const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
          // Minimised or not; other properties change for reasons of their own.
          if (p->atom == netWmState_ || p->atom == wmState_) heard.sight = true;
          break;
        }
        // These come from watched windows and, through the root's selection, from its children.
        // Which window it was is not examined: the flag says only that visibility should be worked
        // out again.
        case XCB_VISIBILITY_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_CONFIGURE_NOTIFY:
        case XCB_CIRCULATE_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_REPARENT_NOTIFY:
          heard.sight = true;
          break;
        default:
          // The code depends on the server, so it cannot be a case label. The test for 0 matters:
          // XCB_SCREENSAVER_NOTIFY is 0, and without the extension the sum would be 0, the type of
          // an error.
          if (screenSaverEvent_ != 0 && type == screenSaverEvent_ + XCB_SCREENSAVER_NOTIFY)
            heard.sight = true;
          break;  // errors of requests nobody waits for (a window gone), and the rest
      }
      std::free(event);
    }
  });
  return heard;
}

}  // namespace marivelle::platform::x11
