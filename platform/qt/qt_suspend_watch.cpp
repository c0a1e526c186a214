/*
 * Logind's sleep signal arrives at a slot run by Qt's event loop, which queues messages through
 * broadcast rather than calling window procedures.
 */
#include "platform/qt/qt_suspend_watch.h"

#include <QDBusConnection>

#include "platform/qt/qt_window_system.h"

namespace marivelle::platform {

std::unique_ptr<SuspendWatch> SuspendWatch::install(QtWindowSystem& windows) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return nullptr;
  std::unique_ptr<SuspendWatch> watch(new SuspendWatch(windows));
  // SLOT names prepareForSleep by its text, so renaming it or changing its bool argument breaks
  // the connection at run time, not at compile time.
  if (!bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                   QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), watch.get(),
                   SLOT(prepareForSleep(bool))))
    return nullptr;
  return watch;
}

void SuspendWatch::prepareForSleep(bool starting) {
  // The same signal says false on waking up; only going to sleep matters.
  if (starting) windows_.broadcast(kWmPowerBroadcast, kPbtApmSuspend);
}

}  // namespace marivelle::platform
