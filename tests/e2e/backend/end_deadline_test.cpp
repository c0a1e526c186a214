// The deadline of the process's end, in a child process of its own each time: a main thread
// stuck for ever (as in a toolkit waiting on a display that went away) still ends within
// the deadline once the end has begun, by a signal or by the program's own word, with the
// exit code set for it and a line when the orderly end had not got through.
#include "platform/posix/end_deadline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/posix/session_signals.h"

namespace marivelle::platform {
namespace {

using Clock = std::chrono::steady_clock;

struct Ended {
  int code = -1;  // -1: ended by a signal, or not within the bound
  std::chrono::milliseconds after{};
  std::string said;
};

// Runs `child` in a process whose standard error is collected; it is killed after 10 s.
template <class Child>
Ended runChild(Child child, int signalAfterReady = 0) {
  int err[2], ready[2];
  if (::pipe(err) != 0 || ::pipe(ready) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(err[1], 2);
    ::close(err[0]);
    ::close(ready[0]);
    child(ready[1]);
    ::_exit(99);
  }
  ::close(err[1]);
  ::close(ready[1]);
  char byte = 0;
  if (signalAfterReady != 0 && ::read(ready[0], &byte, 1) == 1) ::kill(pid, signalAfterReady);
  const Clock::time_point asked = Clock::now();
  Ended ended;
  int status = 0;
  for (int i = 0; i < 10000; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ended.after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
      if (WIFEXITED(status)) ended.code = WEXITSTATUS(status);
      break;
    }
    ::usleep(1000);
    if (i == 9999) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
  }
  char text[512];
  const ssize_t n = ::read(err[0], text, sizeof text);
  if (n > 0) ended.said.assign(text, static_cast<std::size_t>(n));
  ::close(err[0]);
  ::close(ready[0]);
  return ended;
}

void stuckForEver() {
  for (;;) ::pause();
}

const std::string kTooLate =
    "marivelle: the display did not let the program end in time; ending it now\n";

TEST(EndDeadline, ASignalEndsAStuckProcessWithinTheDeadlineSayingSo) {
  const Ended ended = runChild(
      [](int ready) {
        installEndDeadline();
        // Caught, so the signal does not end the process; nobody ever looks at the pipe.
        auto caught = SessionSignals::install();
        [[maybe_unused]] const ssize_t w = ::write(ready, "r", 1);
        stuckForEver();
      },
      SIGTERM);
  EXPECT_EQ(ended.code, 1);
  EXPECT_GE(ended.after.count(), kOrderlyEndMilliseconds - 100);
  EXPECT_LT(ended.after.count(), 2000 + 1000) << "well within two seconds but for a loaded machine";
  EXPECT_EQ(ended.said, kTooLate);
}

TEST(EndDeadline, TheProgramsOwnEndKeepsItsCodeAndTheSoonestDeadline) {
  const struct {
    const char* what;
    int code;
    int first, second;  // deadlines armed one after the other, in milliseconds
  } cases[] = {
      {"work done: a quiet end with its code", 0, kTeardownMilliseconds, -1},
      {"a later deadline does not put the end off", 0, 100, 3000},
      {"a sooner one brings it forward", 3, 3000, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Clock::time_point start = Clock::now();
    const Ended ended = runChild([&](int) {
      installEndDeadline();
      endWorkDone(c.code);
      armEndDeadline(c.first);
      if (c.second >= 0) armEndDeadline(c.second);
      stuckForEver();
    });
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(ended.code, c.code);
    EXPECT_LT(took, std::min(c.first, c.second < 0 ? c.first : c.second) + 1500);
    EXPECT_EQ(ended.said, "") << "nothing to say of an end with its own code";
  }
}

// What was made before the program's main (a library's static objects) is cleaned up by
// exit() after the deadline is armed: a destructor stuck there ends by it.
TEST(EndDeadline, ExitIsHeldToTheDeadlineToo) {
  const Ended ended = runChild([](int) {
    std::atexit([] { stuckForEver(); });
    installEndDeadline();
    std::exit(0);
  });
  EXPECT_EQ(ended.code, 1);
  EXPECT_LT(ended.after.count(), kTeardownMilliseconds + 1500);
}

}  // namespace
}  // namespace marivelle::platform
