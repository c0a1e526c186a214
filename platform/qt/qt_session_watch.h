#pragma once
// The session's requests to end, delivered as kWmEndSession to the thread (window 0): the
// signal handlers only write to a pipe; this watches the pipe from the event loop.

#include <memory>

#include <QObject>

class QSocketNotifier;

namespace marivelle::platform {

class QtWindowSystem;
class SessionSignals;

class SessionWatch : public QObject {
 public:
  // Null when the signals cannot be caught (another watch is installed).
  static std::unique_ptr<SessionWatch> install(QtWindowSystem& windows);
  ~SessionWatch() override;

 private:
  SessionWatch(QtWindowSystem& windows, std::unique_ptr<SessionSignals> sessionSignals);

  QtWindowSystem& windows_;
  std::unique_ptr<SessionSignals> signals_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace marivelle::platform
