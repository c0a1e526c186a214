/*
 * Bounds how long the process takes to end, with one POSIX timer whose expiry raises SIGALRM.
 * Installation has to come first, because arming does nothing until gInstalled is set. Arming
 * again keeps an earlier expiry, and exit() arms the timer too, through an atexit hook. The
 * handler picks its exit code from lock-free atomics that ordinary code fills in.
 */
#include "platform/posix/end_deadline.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>

namespace marivelle::platform {
namespace {

constexpr char kTooLate[] =
    "marivelle: the display did not let the program end in time; ending it now\n";

timer_t gTimer{};
std::atomic<bool> gInstalled{false};
// Set once the program's own work is done, with the code it ends with.
std::atomic<bool> gWorkDone{false};
std::atomic<int> gExitCode{1};

void onDeadline(int) {
  if (!gWorkDone.load(std::memory_order_relaxed)) {
    // Only async-signal-safe calls may run here, hence write() and _exit() and not stdio or
    // exit(). The - 1 leaves out the terminating zero.
    [[maybe_unused]] const ssize_t ignored = ::write(2, kTooLate, sizeof kTooLate - 1);
    ::_exit(1);
  }
  ::_exit(gExitCode.load(std::memory_order_relaxed));
}

void armAtExit() {
  armEndDeadline(kTeardownMilliseconds);
}

}  // namespace

bool installEndDeadline() {
  static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
  if (gInstalled.load()) return true;
  struct sigaction action {};
  action.sa_handler = onDeadline;
  sigemptyset(&action.sa_mask);
  if (::sigaction(SIGALRM, &action, nullptr) != 0) return false;
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  if (::timer_create(CLOCK_MONOTONIC, &event, &gTimer) != 0) return false;
  gInstalled.store(true);
  std::atexit(armAtExit);
  return true;
}

void armEndDeadline(int milliseconds) {
  if (!gInstalled.load() || milliseconds < 0) return;
  itimerspec current{};
  if (::timer_gettime(gTimer, &current) == 0) {
    // 0 left means a disarmed timer. With 300 ms left, a request for 500 returns here; with 1800
    // left it goes on and shortens the wait.
    const long long left = static_cast<long long>(current.it_value.tv_sec) * 1'000'000'000LL +
                           current.it_value.tv_nsec;
    if (left > 0 && left <= static_cast<long long>(milliseconds) * 1'000'000LL) return;
  }
  itimerspec due{};
  // 1800 splits into 1 s and 800,000,000 ns, since tv_nsec has to stay below one second.
  due.it_value.tv_sec = milliseconds / 1000;
  due.it_value.tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000L;
  // A zero time would disarm the timer instead.
  if (milliseconds == 0) due.it_value.tv_nsec = 1;
  ::timer_settime(gTimer, 0, &due, nullptr);
}

void endWorkDone(int exitCode) {
  gExitCode.store(exitCode, std::memory_order_relaxed);
  gWorkDone.store(true, std::memory_order_relaxed);
}

}  // namespace marivelle::platform
