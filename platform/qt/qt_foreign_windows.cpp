#include "platform/qt/qt_foreign_windows.h"

#include <cstdlib>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace marivelle::platform {
namespace {

// X resource ids use the low 29 bits; anything larger cannot name a window.
constexpr WindowHandle kMaxResourceId = 0x1FFFFFFF;

bool plausible(WindowHandle window) { return window != 0 && window <= kMaxResourceId; }

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

}  // namespace

ForeignWindows::ForeignWindows() {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr) return;
  connection_ = x11->connection();
  if (connection_ != nullptr) QCoreApplication::instance()->installNativeEventFilter(this);
}

ForeignWindows::~ForeignWindows() {
  if (connection_ != nullptr && QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::optional<QSize> ForeignWindows::clientSize(WindowHandle window) const {
  if (connection_ == nullptr || !plausible(window)) return std::nullopt;
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(
      connection_, xcb_get_geometry(connection_, static_cast<xcb_drawable_t>(window)), &error));
  std::free(error);
  if (!geometry) return std::nullopt;
  return QSize(geometry->width, geometry->height);
}

bool ForeignWindows::isViewable(WindowHandle window) const {
  if (connection_ == nullptr || !plausible(window)) return false;
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
      connection_, xcb_get_window_attributes(connection_, static_cast<xcb_window_t>(window)), &error));
  std::free(error);
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

void ForeignWindows::watch(WindowHandle host) {
  if (connection_ == nullptr || !plausible(host)) return;
  const auto id = static_cast<xcb_window_t>(host);
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, id), &error));
  std::free(error);
  if (!attributes) return;
  // Our own event mask on someone else's window: the owner's selection is not touched.
  const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection_, id, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection_);
  watched_.insert(host);
}

void ForeignWindows::unwatch(WindowHandle host) { watched_.erase(host); }

std::vector<ForeignWindows::Change> ForeignWindows::takeChanges() {
  std::vector<Change> out;
  out.swap(changes_);
  return out;
}

bool ForeignWindows::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (watched_.empty() || eventType != "xcb_generic_event_t" || message == nullptr) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  switch (event->response_type & 0x7F) {
    case XCB_CONFIGURE_NOTIFY: {
      const auto* configure = static_cast<const xcb_configure_notify_event_t*>(message);
      if (configure->event != configure->window || watched_.count(configure->window) == 0) break;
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
