#pragma once
// The system's announcement that it is about to sleep (logind's PrepareForSleep on the
// system bus), broadcast to the program's windows as kWmPowerBroadcast with
// kPbtApmSuspend. Without a system bus there is nothing to hear, and nothing happens.

#include <memory>

#include <QObject>

namespace marivelle::platform {

class QtWindowSystem;

class SuspendWatch : public QObject {
  Q_OBJECT

 public:
  // Null when the build has no D-Bus or the system bus cannot be reached.
  static std::unique_ptr<SuspendWatch> install(QtWindowSystem& windows);

 public slots:
  void prepareForSleep(bool starting);

 private:
  explicit SuspendWatch(QtWindowSystem& windows) : windows_(windows) {}

  QtWindowSystem& windows_;
};

}  // namespace marivelle::platform
