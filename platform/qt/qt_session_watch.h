#pragma once
// The session's requests to end, delivered as kWmEndSession to the thread (window 0): the
// signal handlers only write to a pipe; this watches the pipe from the event loop.

#include <memory>

#include <QObject>

#include "platform/posix/session_signals.h"

class QSocketNotifier;

namespace marivelle::platform {

class QtWindowSystem;

class SessionWatch : public QObject {
 public:
  // Watches `caught` (installed earlier, so that no signal of the start-up is missed), or
  // signals it installs itself when there are none. Null when the signals cannot be caught
  // (another watch is installed).
  static std::unique_ptr<SessionWatch> install(QtWindowSystem& windows,
                                               std::unique_ptr<SessionSignals> caught = nullptr);
  ~SessionWatch() override;

 private:
  SessionWatch(QtWindowSystem& windows, std::unique_ptr<SessionSignals> sessionSignals);

  QtWindowSystem& windows_;
  std::unique_ptr<SessionSignals> signals_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace marivelle::platform
