#include "platform/posix/session_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include "platform/posix/end_deadline.h"

namespace marivelle::platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Read by the handler: a lock-free atomic is safe to touch from a signal handler.
std::atomic<int> gWriteFd{-1};
struct sigaction gPrevious[std::size(kSignals)];

void onSignal(int number) {
  const int savedErrno = errno;
  // From here on the end is held to its deadline, also when the thread that would hear of
  // the signal never gets to it (a toolkit stuck on a display that went away).
  armEndDeadline(kOrderlyEndMilliseconds);
  const int fd = gWriteFd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already says that a signal came; the byte may be dropped.
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

std::unique_ptr<SessionSignals> SessionSignals::install() {
  static_assert(std::atomic<int>::is_always_lock_free);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  int none = -1;
  if (!gWriteFd.compare_exchange_strong(none, fds[1])) {
    ::close(fds[0]);
    ::close(fds[1]);
    return nullptr;
  }
  std::unique_ptr<SessionSignals> installed(new SessionSignals(fds[0], fds[1]));

  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  // Restarting keeps blocking calls elsewhere in the program from seeing EINTR.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &gPrevious[i]);
  return installed;
}

SessionSignals::~SessionSignals() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
  gWriteFd.store(-1);
  ::close(writeFd_);
  ::close(readFd_);
}

bool SessionSignals::drain() {
  bool any = false;
  unsigned char buffer[64];
  for (;;) {
    const ssize_t n = ::read(readFd_, buffer, sizeof buffer);
    if (n > 0) {
      any = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return any;
  }
}

}  // namespace marivelle::platform
