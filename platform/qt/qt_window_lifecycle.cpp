// Making, showing and ending the saver's windows.
#include <QGuiApplication>
#include <QWindow>
#include <chrono>
#include <cmath>

#include "platform/qt/qt_foreign_windows.h"
#include "platform/qt/qt_presenter.h"
#include "platform/qt/qt_screens.h"
#include "platform/qt/qt_timers.h"
#include "platform/qt/qt_window_system.h"
#include "platform/x11/display_watch.h"
#include "platform/x11/window_visibility.h"

namespace marivelle::platform {
namespace {

constexpr int kMaxTitle = 200;
constexpr int kMaxSide = 16384;

QString titleText(const std::string& title) {
  return QString::fromUtf8(title.data(), static_cast<qsizetype>(std::min<std::size_t>(title.size(), kMaxTitle)));
}

// Rounds to the nearest whole pixel: 1000 device pixels at a ratio of 1.5 are 666.67, so 667
// logical ones.
int logical(int devicePixels, double ratio) { return static_cast<int>(std::lround(devicePixels / ratio)); }

}  // namespace

std::unique_ptr<SaverWindow> QtWindowSystem::makeWindow(Qt::WindowFlags flags) {
  // SaverWindow::Listener is a private base, so the conversion has to happen in this member;
  // make_unique has no access to it.
  SaverWindow::Listener& listener = *this;
  return std::make_unique<SaverWindow>(listener, flags, link_);
}

WindowHandle QtWindowSystem::adopt(std::unique_ptr<SaverWindow> window, WindowProcedure procedure) {
  // The native id is the handle where there is one: tools such as xdotool and xwininfo
  // then name our windows as the program does.
  const WId native = window->winId();
  WindowHandle handle = static_cast<WindowHandle>(native);
  if (handle == 0 || windows_.count(handle) != 0) handle = nextFallbackHandle_++;
  window->setHandle(handle);
  applyCursor(*window);
  Window w;
  w.presenter = std::make_unique<WindowPresenter>(window.get());
  if (link_ && native != 0) {
    // On the watch's connection the answers wake the loop, and what may change them is heard
    // of as it happens: the refresh of its own is for what cannot be heard.
    if (watch_) {
      w.visibility = std::make_unique<x11::WindowVisibility>(watch_->link(),
                                                             static_cast<xcb_window_t>(native));
      w.visibility->setRefreshInterval(kHeardVisibilityRefresh);
      watch_->watch(static_cast<xcb_window_t>(native));
    } else {
      w.visibility =
          std::make_unique<x11::WindowVisibility>(link_, static_cast<xcb_window_t>(native));
    }
  }
  w.window = std::move(window);
  w.procedure = std::make_shared<WindowProcedure>(std::move(procedure));
  windows_.emplace(handle, std::move(w));
  return handle;
}

WindowHandle QtWindowSystem::createPopupWindow(const std::string& title, Rect rect, WindowProcedure procedure) {
  if (rect.width() < 1 || rect.height() < 1 || rect.width() > kMaxSide || rect.height() > kMaxSide) return 0;
  auto window = makeWindow(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  window->setTitle(titleText(title));
  placePopup(*window, rect);
  return adopt(std::move(window), std::move(procedure));
}

void QtWindowSystem::placePopup(SaverWindow& window, const Rect& rect) const {
  // Our coordinates have the primary screen's corner as origin, in device pixels; Qt's are
  // logical, and scaled from each screen's corner.
  const Rect logical = screens_->logicalRectFor(rect, window.screen());
  window.setGeometry(logical.left, logical.top, logical.width(), logical.height());
}

void QtWindowSystem::moveWindow(WindowHandle window, Rect rect) {
  Window* w = find(window);
  if (w == nullptr || w->host != nullptr || rect.width() < 1 || rect.height() < 1 ||
      rect.width() > kMaxSide || rect.height() > kMaxSide)
    return;
  // On Wayland the compositor has the full-screen window cover its output, whatever we ask.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
  placePopup(*w->window, rect);
  if (w->visibility) w->visibility->refreshSoon();
}

WindowHandle QtWindowSystem::createChildWindow(WindowHandle parent, const std::string& title,
                                               WindowProcedure procedure) {
  if (!childWindowRefusal(parent).empty()) return 0;
  const std::optional<QSize> hostSize = foreign_->clientSize(parent);
  if (!hostSize || hostSize->isEmpty()) return 0;
  std::unique_ptr<QWindow> host(QWindow::fromWinId(static_cast<WId>(parent)));
  if (!host) return 0;

  const bool onRoot = foreign_->isRoot(parent);
  Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
  if (onRoot) flags |= Qt::BypassWindowManagerHint | Qt::WindowTransparentForInput;
  auto window = makeWindow(flags);
  window->setTitle(titleText(title));
  // This also makes the host the child's QObject parent, which deletes its children when it goes,
  // so the child must be destroyed before the host.
  window->setParent(host.get());
  const double ratio = window->pixelRatio();
  window->setGeometry(0, 0, logical(hostSize->width(), ratio), logical(hostSize->height(), ratio));

  const WindowHandle handle = adopt(std::move(window), std::move(procedure));
  Window& w = windows_.at(handle);
  w.host = std::move(host);
  // pumpNativeEvents matches a host's changes to this record by this handle, then resizes the
  // child or destroys it.
  w.hostHandle = parent;
  foreign_->watch(parent);
  w.window->show();
  if (onRoot) w.window->lower();
  return handle;
}

std::string QtWindowSystem::childWindowRefusal(WindowHandle parent) const {
  if (find(parent) != nullptr) return "it is one of this program's own windows";
  return foreign_->refusal(parent);
}

WindowHandle QtWindowSystem::rootWindow() const {
  return foreign_->rootWindow();
}

// The corner is 0, 0 whatever the window's position. A handle not in the map is looked up among
// the foreign windows, and no answer gives an empty rectangle.
Rect QtWindowSystem::clientRect(WindowHandle window) const {
  if (const Window* w = find(window)) {
    const QSize size = w->window->deviceSize();
    return {0, 0, size.width(), size.height()};
  }
  const std::optional<QSize> size = foreign_->clientSize(window);
  return size ? Rect{0, 0, size->width(), size->height()} : Rect{};
}

void QtWindowSystem::showWindow(WindowHandle window, bool visible) {
  Window* w = find(window);
  if (w == nullptr) return;
  if (w->visibility) w->visibility->refreshSoon();
  if (!visible) {
    w->window->hide();
    return;
  }
  // A Wayland compositor places windows itself: the popup covers the screen by asking to.
  if (w->host == nullptr && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    w->window->showFullScreen();
  } else {
    w->window->show();
  }
  if (w->host == nullptr) {
    // The popup is where the keys go: Esc, F1 and P must reach it without a click.
    w->window->raise();
    w->window->requestActivate();
  }
}

bool QtWindowSystem::isWindowVisible(WindowHandle window) const {
  if (const Window* w = find(window)) return w->window->isVisible();
  return foreign_->isViewable(window);
}

bool QtWindowSystem::windowSeen(WindowHandle window) const {
  const Window* w = find(window);
  if (w == nullptr) return foreign_->isViewable(window);
  const SaverWindow& q = *w->window;
  // Hidden or minimized settles the matter before the server's tree or Qt's exposure is consulted.
  if (!q.isVisible() || (q.windowStates() & Qt::WindowMinimized)) return false;
  // On X the server's window tree says; elsewhere Qt's word on exposure is all there is.
  if (w->visibility) return w->visibility->seen(std::chrono::steady_clock::now());
  return q.isExposed();
}

void QtWindowSystem::destroyWindow(WindowHandle window) {
  Window* w = find(window);
  if (w == nullptr || w->destroying) return;
  w->destroying = true;
  sendMessage({window, kWmDestroy, 0, 0});

  // The procedure may have done anything, including ending other windows: look again.
  const auto it = windows_.find(window);
  if (it == windows_.end()) return;
  Window gone = std::move(it->second);
  windows_.erase(it);
  timers_->killAll(window);
  queue_.dropWindow(window);
  if (gone.hostHandle != 0) foreign_->unwatch(gone.hostHandle);
  gone.presenter->detach();
  retiredPresenters_.push_back(std::move(gone.presenter));
  if (gone.visibility && watch_) watch_->forget(static_cast<xcb_window_t>(gone.window->winId()));
  gone.visibility.reset();
  gone.window->hide();
  gone.window.reset();
  gone.host.reset();
}

}  // namespace marivelle::platform
