/*
 * Answers questions about X windows by asking the server, and collects the resizes and destruction
 * of the windows being watched. The constructor borrows Qt's connection and installs the object as
 * a native event filter; without a connection the queries return their negative answer at once.
 * watch selects the events, nativeEventFilter turns them into entries in changes_, and takeChanges
 * hands those over. Most queries wait for the server's reply, so they cost a round trip.
 */
#include "platform/qt/qt_foreign_windows.h"

#include <cstdlib>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace marivelle::platform {
namespace {

// X resource ids use the low 29 bits; anything larger cannot name a window.
constexpr WindowHandle kMaxResourceId = 0x1FFFFFFF;

// Checked before a handle is cast to xcb's 32-bit id type, so a larger value cannot be cut down to
// the id of some other window.
bool plausible(WindowHandle window) { return window != 0 && window <= kMaxResourceId; }

// xcb allocates replies with malloc and leaves them to the caller, so they must go through free
// and not delete.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

}  // namespace

ForeignWindows::ForeignWindows() {
  // nativeInterface gives null when Qt runs on a platform other than X11. connection_ then stays
  // null and no filter is installed.
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr) return;
  connection_ = x11->connection();
  if (connection_ != nullptr) QCoreApplication::instance()->installNativeEventFilter(this);
}

ForeignWindows::~ForeignWindows() {
  // The application object may be gone before this one, and then there is nothing to remove the
  // filter from. The connection is Qt's and is not closed here.
  if (connection_ != nullptr && QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::optional<QSize> ForeignWindows::clientSize(WindowHandle window) const {
  if (connection_ == nullptr || !plausible(window)) return std::nullopt;
  // For an id the server does not know, the reply is null and an error is allocated instead. On
  // success the error stays null, which free accepts. The size returned leaves out the window's
  // border.
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(
      connection_, xcb_get_geometry(connection_, static_cast<xcb_drawable_t>(window)), &error));
  std::free(error);
  if (!geometry) return std::nullopt;
  return QSize(geometry->width, geometry->height);
}

std::string ForeignWindows::refusal(WindowHandle window) const {
  if (connection_ == nullptr) return "drawing into another program's window needs X11";
  if (!plausible(window)) return "there is no such window";
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
      connection_, xcb_get_window_attributes(connection_, static_cast<xcb_window_t>(window)),
      &error));
  std::free(error);
  // Pixmaps and other resources have ids too: only a window answers this request.
  if (!attributes) return "there is no such window";
  // The server refuses a window that can be drawn in inside one that only takes input.
  if (attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
    return "it is an input-only window, which cannot hold anything drawn";
  return {};
}

WindowHandle ForeignWindows::rootWindow() const {
  if (connection_ == nullptr) return 0;
  int screenNumber = 0;
  char* host = nullptr;
  int display = 0;
  // A null name makes xcb read DISPLAY, and only the screen number is used: ":0.1" gives screen 1,
  // ":0" gives 0.
  if (xcb_parse_display(nullptr, &host, &display, &screenNumber) == 0) screenNumber = 0;
  std::free(host);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  // Stopping at rem 1 keeps the iterator on a real screen: number 5 on a display with two screens
  // ends on the second.
  for (int i = 0; i < screenNumber && screens.rem > 1; ++i) xcb_screen_next(&screens);
  if (screens.data == nullptr) return 0;
  const xcb_window_t root = screens.data->root;

  // As the desktop's screen savers have always looked for it: a child of the root carrying
  // __SWM_VROOT names the window that stands in for the root.
  constexpr char kVirtualRoot[] = "__SWM_VROOT";
  // The 1 asks for the atom only if it already exists. If it does not, no window can carry the
  // property and the children need not be searched.
  Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 1, sizeof kVirtualRoot - 1, kVirtualRoot),
      nullptr));
  if (!atom || atom->atom == XCB_NONE) return root;  // nobody ever named one
  Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root), nullptr));
  if (!tree) return root;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  // All requests go out before the first reply is read, so 200 children cost about one round trip
  // instead of 200.
  std::vector<xcb_get_property_cookie_t> cookies;
  cookies.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    cookies.push_back(
        xcb_get_property(connection_, 0, children[i], atom->atom, XCB_ATOM_WINDOW, 0, 1));
  WindowHandle found = 0;
  // The loop runs on after a match so that every reply is collected and freed; the first valid one
  // wins.
  for (const xcb_get_property_cookie_t cookie : cookies) {
    Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(connection_, cookie, nullptr));
    // Type, format and length together make sure that a whole window id is there to read. A child
    // without the property answers with type 0 and fails the test.
    if (found == 0 && property && property->type == XCB_ATOM_WINDOW && property->format == 32 &&
        xcb_get_property_value_length(property.get()) >= 4) {
      const auto* value = static_cast<const xcb_window_t*>(xcb_get_property_value(property.get()));
      // The property can outlive the window it names, so the id counts only if the server still
      // knows it.
      if (*value != XCB_NONE && clientSize(*value)) found = *value;
    }
  }
  return found != 0 ? found : root;
}

bool ForeignWindows::isRoot(WindowHandle window) const {
  if (connection_ == nullptr || !plausible(window)) return false;
  // The screens' roots are in the setup data received on connecting, so this comparison asks the
  // server nothing. Only when none matches does rootWindow make its search.
  for (xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
       screens.rem > 0; xcb_screen_next(&screens))
    if (screens.data->root == window) return true;
  return window == rootWindow();
}

bool ForeignWindows::isViewable(WindowHandle window) const {
  if (connection_ == nullptr || !plausible(window)) return false;
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
      connection_, xcb_get_window_attributes(connection_, static_cast<xcb_window_t>(window)), &error));
  std::free(error);
  // Viewable means that the window and all its ancestors are mapped: a mapped window inside an
  // unmapped parent gives false.
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

void ForeignWindows::watch(WindowHandle host) {
  if (connection_ == nullptr || !plausible(host)) return;
  const auto id = static_cast<xcb_window_t>(host);
  // Setting an event mask replaces the one this connection had on the window. The present mask is
  // therefore read first and extended, or events Qt selected there would stop coming.
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, id), &error));
  std::free(error);
  if (!attributes) return;
  // Our own event mask on someone else's window: the owner's selection is not touched.
  const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection_, id, XCB_CW_EVENT_MASK, &mask);
  // xcb buffers requests, and this one has no reply to wait for: without the flush the selection
  // could sit unsent.
  xcb_flush(connection_);
  watched_.insert(host);
}

// The event mask stays selected on the window; the filter just ignores its events from now on.
// Changes already queued are still returned by takeChanges.
void ForeignWindows::unwatch(WindowHandle host) { watched_.erase(host); }

std::vector<ForeignWindows::Change> ForeignWindows::takeChanges() {
  std::vector<Change> out;
  out.swap(changes_);
  return out;
}

bool ForeignWindows::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  // message points to an xcb event only under this event type, so the test has to come before the
  // cast.
  if (watched_.empty() || eventType != "xcb_generic_event_t" || message == nullptr) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks an event sent by another client. Masking it off lets those count too: 0x96
  // becomes 0x16, a ConfigureNotify.
  switch (event->response_type & 0x7F) {
    case XCB_CONFIGURE_NOTIFY: {
      const auto* configure = static_cast<const xcb_configure_notify_event_t*>(message);
      // The same change can also be reported through the parent, with event naming the parent.
      // Taking only the window's own report avoids counting it twice.
      if (configure->event != configure->window || watched_.count(configure->window) == 0) break;
      // Only the last entry is merged into, which keeps the order: resizes of A, A, B, A leave
      // three entries, A with its second size, B, then A.
      const QSize size(configure->width, configure->height);
      // A host being dragged larger sends a stream of these: only the latest size counts.
      if (!changes_.empty() && changes_.back().host == configure->window && !changes_.back().destroyed)
        changes_.back().size = size;
      else
        changes_.push_back({configure->window, false, size});
      break;
    }
    case XCB_DESTROY_NOTIFY: {
      const auto* destroy = static_cast<const xcb_destroy_notify_event_t*>(message);
      // The id stays in watched_ until unwatch removes it.
      if (destroy->event == destroy->window && watched_.count(destroy->window) != 0)
        changes_.push_back({destroy->window, true, {}});
      break;
    }
    default: break;
  }
  // Qt may want these too (for its own windows); never swallow them.
  return false;
}

}  // namespace marivelle::platform
