#include "platform/qt/qt_window_system.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <QGuiApplication>
#include <QWindow>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/qt/qt_connection_guard.h"
#include "platform/qt/qt_foreign_windows.h"
#include "platform/qt/qt_presenter.h"
#include "platform/qt/qt_screens.h"
#include "platform/qt/qt_timers.h"
#include "platform/qt/qt_x11_link.h"
#include "platform/x11/display_watch.h"
#include "platform/x11/window_visibility.h"

namespace marivelle::platform {

QtWindowSystem::QtWindowSystem()
    : timers_(std::make_unique<TimerTable>(
          [this](WindowHandle window, std::uintptr_t id) { queue_.timerElapsed(window, id); })),
      screens_(std::make_unique<ScreenList>([this] { screensChanged(); })),
      foreign_(std::make_unique<ForeignWindows>()),
      link_(qtDisplayLink()) {
  if (!link_) return;
  link_->use([this](xcb_connection_t* c) { guard_ = ConnectionGuard::install(c); });
  watch_ = x11::DisplayWatch::open();
  if (!watch_) return;
  watchNotifier_ =
      std::make_unique<QSocketNotifier>(watch_->fileDescriptor(), QSocketNotifier::Read);
  QObject::connect(watchNotifier_.get(), &QSocketNotifier::activated, [this] {
    takeWatch();
    // Also when it was only an answer: whoever asked looks at it once the loop is awake.
    woken_ = true;
  });
}

QtWindowSystem::~QtWindowSystem() {
  watchNotifier_.reset();
  // Windows before the hosts they may live in; no procedure runs any more.
  for (auto& [handle, w] : windows_) {
    w.presenter->detach();
    w.visibility.reset();
    w.window.reset();
    w.host.reset();
  }
  windows_.clear();
}

// --- the queue ---

bool QtWindowSystem::connectionLost() {
  if (connectionLost_) return true;
  // Qt ends the process outright (exit) once its event loop finds the X connection broken;
  // seen first, the program ends the orderly way instead: the options stored, and the
  // desktop given back where desktop mode's own connection still reaches the server.
  if (!link_ || link_->isCut() || link_->use([](xcb_connection_t*) {})) return false;
  connectionLost_ = true;
  std::fputs("marivelle: the connection to the X server was lost; ending\n", stderr);
  queue_.post({0, kWmEndSession, 0, 0});
  return true;
}

void QtWindowSystem::pumpNativeEvents() {
  if (connectionLost()) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Objects Qt deletes later are deleted by the event loop; outside one, they wait for this.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (const ForeignWindows::Change& change : foreign_->takeChanges()) {
    for (auto& [handle, w] : windows_) {
      if (w.hostHandle != change.host) continue;
      if (change.destroyed) {
        // The server took our child with the host; the program hears of it as of any end.
        w.presenter->detach();
        const WindowHandle gone = handle;
        destroyWindow(gone);
        break;
      }
      const double ratio = w.window->pixelRatio();
      w.window->resize(static_cast<int>(change.size.width() / ratio), static_cast<int>(change.size.height() / ratio));
    }
  }
}

bool QtWindowSystem::peekMessage(Message* out, bool remove) {
  pumpNativeEvents();
  return queue_.take(out, remove);
}

bool QtWindowSystem::getMessage(Message* out) {
  Message message;
  for (;;) {
    if (peekMessage(&message, true)) break;
    if (connectionLost()) {
      // Nothing more comes from the server; what is queued (the end) is all there is.
      sleepMilliseconds(10);
      continue;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  if (out != nullptr) *out = message;
  return message.message != kWmQuit;
}

void QtWindowSystem::postMessage(const Message& message) { queue_.post(message); }

void QtWindowSystem::postQuitMessage(int exitCode) { queue_.postQuit(exitCode); }

std::intptr_t QtWindowSystem::sendMessage(const Message& message) {
  const Window* w = find(message.window);
  if (w == nullptr || !w->procedure || !*w->procedure) return 0;
  // The procedure may destroy its own window; it runs on a reference of its own.
  const std::shared_ptr<WindowProcedure> procedure = w->procedure;
  return (*procedure)(message);
}

std::intptr_t QtWindowSystem::defaultWindowProcedure(const Message& message) {
  Window* w = find(message.window);
  if (w == nullptr) return 0;
  switch (message.message) {
    case kWmClose:
      destroyWindow(message.window);
      return 0;
    case kWmPaint:
      queue_.validate(message.window);
      if (w->erasePending) {
        w->erasePending = false;
        sendMessage({message.window, kWmEraseBackground, 0, 0});
      }
      return 0;
    case kWmEraseBackground:
      w->window->eraseToBlack();
      return 1;
    default: return 0;
  }
}

void QtWindowSystem::sleepMilliseconds(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec remaining{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1'000'000};
  // A signal wakes us early; the rest of the sleep is still owed.
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

void QtWindowSystem::waitForWork(int milliseconds) {
  // What woke the last wait has been read since, or is still there to wake this one.
  for (auto& [fd, notifier] : readable_) notifier->setEnabled(true);
  const auto ready = [this] { return woken_ || refreshCame_ || queue_.take(nullptr, false); };
  // What the watch's connection read in passing wakes nobody by its descriptor.
  takeWatch();
  if (!ready() && milliseconds != 0) {
    if (milliseconds > 0) {
      if (!waitBound_) {
        waitBound_ = std::make_unique<QTimer>();
        waitBound_->setSingleShot(true);
        QObject::connect(waitBound_.get(), &QTimer::timeout, [this] { woken_ = true; });
      }
      // A long bound needs no precision, and lets the system gather wake-ups.
      waitBound_->setTimerType(milliseconds < 1000 ? Qt::PreciseTimer : Qt::CoarseTimer);
      waitBound_->start(milliseconds);
    }
    while (!ready() && !connectionLost()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      pumpNativeEvents();
    }
    if (waitBound_) waitBound_->stop();
  }
  woken_ = false;
}

void QtWindowSystem::requestRefresh(WindowHandle window) {
  if (refreshAsked_ || refreshCame_) return;
  refreshAsked_ = true;
  Window* w = find(window);
  const bool shown = w != nullptr && w->window->isVisible() && w->window->isExposed();
  int wait = 0;
  if (watch_ && watch_->tellsRefreshes()) {
    // The monitor the window is on; a hidden one (desktop mode's) is on none: the root's.
    const auto on = shown ? static_cast<xcb_window_t>(w->window->winId()) : watch_->root();
    if (watch_->askRefresh(on)) wait = kRefreshPatienceMilliseconds;
  } else if (shown && !link_) {
    // Another platform (Wayland) says when a window should draw its next frame.
    w->window->requestUpdate();
    wait = kRefreshPatienceMilliseconds;
  }
  if (!refreshClock_) {
    refreshClock_ = std::make_unique<QTimer>();
    refreshClock_->setSingleShot(true);
    refreshClock_->setTimerType(Qt::PreciseTimer);
    QObject::connect(refreshClock_.get(), &QTimer::timeout, [this] {
      refreshAsked_ = false;
      refreshCame_ = true;
    });
  }
  if (wait == 0) {
    using namespace std::chrono;
    constexpr auto period = duration_cast<steady_clock::duration>(duration<double>(1.0 / 60));
    const steady_clock::time_point now = steady_clock::now();
    if (!refreshBeat_) refreshBeat_ = now;
    // The next beat after now: the refreshes keep their rate however late each is asked for.
    const steady_clock::time_point next =
        *refreshBeat_ + ((now - *refreshBeat_) / period + 1) * period;
    wait = static_cast<int>(ceil<milliseconds>(next - now).count());
  }
  // The display's word, or the clock's should it not come (a window that is on no monitor).
  refreshClock_->start(wait);
}

void QtWindowSystem::widgetRefreshed() {
  if (!refreshAsked_) return;
  refreshAsked_ = false;
  refreshCame_ = true;
  if (refreshClock_) refreshClock_->stop();
}

void QtWindowSystem::takeWatch() {
  if (!watch_) return;
  const x11::DisplayWatch::Heard heard = watch_->take();
  if (heard.refresh) widgetRefreshed();
  if (heard.sight) {
    for (auto& [handle, w] : windows_)
      if (w.visibility) w.visibility->refreshSoon();
    woken_ = true;
  }
}

bool QtWindowSystem::takeRefresh() {
  return std::exchange(refreshCame_, false);
}

void QtWindowSystem::wakeOnReadable(int fd) {
  if (fd < 0 || readable_.count(fd) != 0) return;
  auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [this, raw = notifier.get()] {
    woken_ = true;
    // Whoever reads it does so once the loop is awake; until then it would fire again and
    // again.
    raw->setEnabled(false);
  });
  readable_.emplace(fd, std::move(notifier));
}

void QtWindowSystem::stopWakingOn(int fd) {
  readable_.erase(fd);
}

void QtWindowSystem::widgetMessage(const Message& message) { queue_.post(message); }

void QtWindowSystem::widgetExposed(WindowHandle window) {
  Window* w = find(window);
  if (w == nullptr) return;
  w->erasePending = true;
  queue_.invalidate(window);
  if (w->visibility) w->visibility->refreshSoon();
}

void QtWindowSystem::widgetUnexposed(WindowHandle window) {
  Window* w = find(window);
  if (w != nullptr && w->visibility) w->visibility->refreshSoon();
}

void QtWindowSystem::broadcast(std::uint32_t message, std::uintptr_t wParam) {
  if (windows_.empty()) {
    queue_.post({0, message, wParam, 0});
    return;
  }
  for (const auto& [handle, w] : windows_) queue_.post({handle, message, wParam, 0});
}

// --- painting ---

void QtWindowSystem::invalidateRect(WindowHandle window, const Rect*) {
  // The program redraws the whole window whatever part was invalid.
  if (find(window) != nullptr) queue_.invalidate(window);
}

void QtWindowSystem::updateWindow(WindowHandle window) {
  if (find(window) == nullptr || !queue_.paintPending(window)) return;
  queue_.validate(window);
  sendMessage({window, kWmPaint, 0, 0});
}

platform::Presenter* QtWindowSystem::presenter(WindowHandle window) {
  Window* w = find(window);
  return w != nullptr ? w->presenter.get() : nullptr;
}

void QtWindowSystem::paintErrorBox(WindowHandle window, Rect box, const std::string& text) {
  Window* w = find(window);
  if (w == nullptr) return;
  w->window->showErrorBox(QRect(box.left, box.top, box.width(), box.height()),
                          QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min<std::size_t>(text.size(), 4096))));
}

// --- timers and cursor ---

void QtWindowSystem::setTimer(WindowHandle window, std::uintptr_t id, int milliseconds) {
  timers_->set(window, id, milliseconds);
}

void QtWindowSystem::killTimer(WindowHandle window, std::uintptr_t id) {
  timers_->kill(window, id);
  queue_.dropTimer(window, id);
}

void QtWindowSystem::setCursor(CursorShape shape) {
  // Asked once a frame: only a change goes to the windows (and from there to the server).
  if (shape == cursor_) return;
  cursor_ = shape;
  for (auto& [handle, w] : windows_) applyCursor(*w.window);
}

void QtWindowSystem::applyCursor(SaverWindow& window) const {
  // Inside another program's window the pointer is that program's: a screen saver's host
  // hides it, a desktop shows its own.
  if (window.parent() != nullptr) {
    window.unsetCursor();
    return;
  }
  window.setCursor(cursor_ == CursorShape::Hidden ? Qt::BlankCursor : Qt::ArrowCursor);
}

// --- screens ---

void QtWindowSystem::screensChanged() {
  for (auto& [handle, w] : windows_) {
    w.presenter->requireReset();
    queue_.post({handle, kWmDisplayChange, 0, 0});
  }
}

std::vector<DisplayDevice> QtWindowSystem::displayDevices() const { return screens_->devices(); }

std::uintptr_t QtWindowSystem::monitorFromRect(const Rect& rect) const { return screens_->monitorFromRect(rect); }

Rect QtWindowSystem::primaryScreenRect() const { return screens_->primaryRect(); }

Rect QtWindowSystem::screenArea() const {
  // A Wayland compositor places windows itself: a full-screen one covers one output.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    return primaryScreenRect();
  return WindowSystem::screenArea();
}

Rect QtWindowSystem::primaryOnDesktop() const {
  return screens_->primaryOnDesktop();
}

// --- lookup ---

QtWindowSystem::Window* QtWindowSystem::find(WindowHandle window) {
  const auto it = windows_.find(window);
  return it != windows_.end() ? &it->second : nullptr;
}

const QtWindowSystem::Window* QtWindowSystem::find(WindowHandle window) const {
  const auto it = windows_.find(window);
  return it != windows_.end() ? &it->second : nullptr;
}

SaverWindow* QtWindowSystem::saverWindow(WindowHandle window) const {
  const Window* w = find(window);
  return w != nullptr ? w->window.get() : nullptr;
}

}  // namespace marivelle::platform
