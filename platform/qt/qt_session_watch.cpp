#include "platform/qt/qt_session_watch.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include "platform/posix/session_signals.h"
#include "platform/qt/qt_window_system.h"

namespace marivelle::platform {

std::unique_ptr<SessionWatch> SessionWatch::install(QtWindowSystem& windows,
                                                   std::unique_ptr<SessionSignals> caught) {
  std::unique_ptr<SessionSignals> sessionSignals = caught ? std::move(caught) : SessionSignals::install();
  if (!sessionSignals) return nullptr;
  return std::unique_ptr<SessionWatch>(new SessionWatch(windows, std::move(sessionSignals)));
}

SessionWatch::SessionWatch(QtWindowSystem& windows, std::unique_ptr<SessionSignals> sessionSignals)
    : windows_(windows),
      signals_(std::move(sessionSignals)),
      notifier_(std::make_unique<QSocketNotifier>(signals_->readDescriptor(), QSocketNotifier::Read)) {
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    if (!signals_->drain()) return;
    windows_.postMessage({0, kWmEndSession, 0, 0});
    // A modal box would hold the program in its own loop until someone clicks it; the
    // session will not wait for that, so the box goes and the program hears the request.
    QWidget* closed = nullptr;
    while (QWidget* modal = QApplication::activeModalWidget()) {
      if (modal == closed) break;
      modal->close();
      closed = modal;
    }
  });
}

// The notifier goes before the pipe it watches.
SessionWatch::~SessionWatch() { notifier_.reset(); }

}  // namespace marivelle::platform
