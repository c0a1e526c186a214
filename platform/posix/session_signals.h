#pragma once
// The session's requests to end (SIGINT, SIGTERM, SIGHUP) turned into something an event
// loop can wait for: the handler writes one byte into a pipe, and holds the process's end
// to its deadline (end_deadline.h), and does nothing else; the loop watches the pipe's read
// end. Only one instance may be installed at a time.

#include <memory>

namespace marivelle::platform {

class SessionSignals {
 public:
  // Null when the pipe cannot be made or another instance is installed.
  static std::unique_ptr<SessionSignals> install();

  SessionSignals(const SessionSignals&) = delete;
  SessionSignals& operator=(const SessionSignals&) = delete;
  // Gives the signals back their earlier handlers.
  ~SessionSignals();

  // Becomes readable when a signal came; non-blocking.
  int readDescriptor() const { return readFd_; }
  // Empties the pipe; true when at least one signal had come since the last call.
  bool drain();

 private:
  SessionSignals(int readFd, int writeFd) : readFd_(readFd), writeFd_(writeFd) {}

  int readFd_;
  int writeFd_;
};

}  // namespace marivelle::platform
