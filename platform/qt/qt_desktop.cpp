#include "platform/qt/qt_desktop.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <ostream>

#include "platform/qt/qt_window_system.h"
#include "platform/x11/desktop_overlay.h"
#include "platform/x11/own_connection.h"
#include "platform/x11/root_background.h"

namespace marivelle::platform {

QtDesktop::QtDesktop(QtWindowSystem& windows, std::ostream* diagnostics, bool desktopModeAsked) {
  std::ostream* whyNot = desktopModeAsked ? diagnostics : nullptr;
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
    if (whyNot)
      *whyNot << "marivelle: desktop mode needs an X session; this one is "
              << QGuiApplication::platformName().toStdString() << "\n"
              << std::flush;
    return;
  }
  // The display Qt took, from the same environment.
  connection_ = x11::OwnConnection::open();
  if (!connection_) {
    if (whyNot) *whyNot << "marivelle: desktop mode cannot reach the X server\n" << std::flush;
    return;
  }
  overlay_ = std::make_unique<x11::DesktopOverlayDisplay>(
      *connection_, [&windows] { return windows.primaryOnDesktop(); }, diagnostics);
  background_ = std::make_unique<x11::RootBackground>(*connection_);
  // The overlay shows where the background has the key colour, as an overlay keyed to it would.
  background_->setObserver(
      [this](std::optional<DesktopColour> shown) { overlay_->backgroundShown(shown); });
  events_ = std::make_unique<QSocketNotifier>(connection_->fileDescriptor(), QSocketNotifier::Read);
  // Whatever the server said (an answer too) ends the loop's sleep: the overlay looks at it.
  QObject::connect(events_.get(), &QSocketNotifier::activated, [this, &windows] {
    overlay_->handleEvents();
    windows.wake();
  });
}

QtDesktop::~QtDesktop() {
  // Users go before what they use: the notifier watches the connection's descriptor, the
  // background's observer calls into the overlay, and both of those were built on the connection,
  // which therefore goes last.
  events_.reset();
  background_.reset();
  overlay_.reset();
  connection_.reset();
}

OverlayDisplay* QtDesktop::overlay() {
  return overlay_.get();
}
DesktopBackground* QtDesktop::desktop() {
  return background_.get();
}

}  // namespace marivelle::platform
