// Making, showing and ending the saver's windows.
#include <cmath>

#include <QWindow>

#include "platform/qt/qt_foreign_windows.h"
#include "platform/qt/qt_presenter.h"
#include "platform/qt/qt_screens.h"
#include "platform/qt/qt_timers.h"
#include "platform/qt/qt_window_system.h"

namespace marivelle::platform {
namespace {

constexpr int kMaxTitle = 200;
constexpr int kMaxSide = 16384;

QString titleText(const std::string& title) {
  return QString::fromUtf8(title.data(), static_cast<qsizetype>(std::min<std::size_t>(title.size(), kMaxTitle)));
}

int logical(int devicePixels, double ratio) { return static_cast<int>(std::lround(devicePixels / ratio)); }

}  // namespace

WindowHandle QtWindowSystem::adopt(std::unique_ptr<SaverWidget> widget, WindowProcedure procedure) {
  // The native id is the handle where there is one: tools such as xdotool and xwininfo
  // then name our windows as the program does.
  WindowHandle handle = static_cast<WindowHandle>(widget->winId());
  if (handle == 0 || windows_.count(handle) != 0) handle = nextFallbackHandle_++;
  widget->setHandle(handle);
  applyCursor(*widget);
  Window w;
  w.presenter = std::make_unique<WidgetPresenter>(widget.get());
  w.widget = std::move(widget);
  w.procedure = std::make_shared<WindowProcedure>(std::move(procedure));
  windows_.emplace(handle, std::move(w));
  return handle;
}

WindowHandle QtWindowSystem::createPopupWindow(const std::string& title, Rect rect, WindowProcedure procedure) {
  if (rect.width() < 1 || rect.height() < 1 || rect.width() > kMaxSide || rect.height() > kMaxSide) return 0;
  SaverWidget::Listener& listener = *this;
  auto widget = std::make_unique<SaverWidget>(listener, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  widget->setWindowTitle(titleText(title));
  // Our coordinates have the primary screen's corner as origin, in device pixels.
  const double ratio = screens_->primaryPixelRatio();
  const QPoint origin = screens_->logicalOrigin();
  widget->setGeometry(origin.x() + logical(rect.left, ratio), origin.y() + logical(rect.top, ratio),
                      logical(rect.width(), ratio), logical(rect.height(), ratio));
  return adopt(std::move(widget), std::move(procedure));
}

WindowHandle QtWindowSystem::createChildWindow(WindowHandle parent, const std::string& title,
                                               WindowProcedure procedure) {
  if (find(parent) != nullptr) return 0;  // a preview lives in someone else's window
  const std::optional<QSize> hostSize = foreign_->clientSize(parent);
  if (!hostSize || hostSize->isEmpty()) return 0;
  std::unique_ptr<QWindow> host(QWindow::fromWinId(static_cast<WId>(parent)));
  if (!host) return 0;

  SaverWidget::Listener& listener = *this;
  auto widget = std::make_unique<SaverWidget>(listener, Qt::Window | Qt::FramelessWindowHint);
  widget->setWindowTitle(titleText(title));
  widget->setAttribute(Qt::WA_NativeWindow);
  widget->winId();
  if (widget->windowHandle() == nullptr) return 0;
  widget->windowHandle()->setParent(host.get());
  const double ratio = widget->pixelRatio();
  widget->setGeometry(0, 0, logical(hostSize->width(), ratio), logical(hostSize->height(), ratio));

  const WindowHandle handle = adopt(std::move(widget), std::move(procedure));
  Window& w = windows_.at(handle);
  w.host = std::move(host);
  w.hostHandle = parent;
  foreign_->watch(parent);
  w.widget->show();
  return handle;
}

Rect QtWindowSystem::clientRect(WindowHandle window) const {
  if (const Window* w = find(window)) {
    const QSize size = w->widget->deviceSize();
    return {0, 0, size.width(), size.height()};
  }
  const std::optional<QSize> size = foreign_->clientSize(window);
  return size ? Rect{0, 0, size->width(), size->height()} : Rect{};
}

void QtWindowSystem::showWindow(WindowHandle window, bool visible) {
  Window* w = find(window);
  if (w == nullptr) return;
  if (!visible) {
    w->widget->hide();
    return;
  }
  w->widget->show();
  if (w->host == nullptr) {
    // The popup is where the keys go: Esc, F1 and P must reach it without a click.
    w->widget->raise();
    w->widget->activateWindow();
  }
}

bool QtWindowSystem::isWindowVisible(WindowHandle window) const {
  if (const Window* w = find(window)) return w->widget->isVisible();
  return foreign_->isViewable(window);
}

bool QtWindowSystem::windowSeen(WindowHandle window) const {
  // Covered windows and a blanked screen are not told apart yet: only a hidden window is
  // unseen.
  return isWindowVisible(window);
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
  gone.widget->hide();
  gone.widget.reset();
  gone.host.reset();
}

}  // namespace marivelle::platform
