// How the program comes up, or declines to: on an X server that resets whenever its last
// client leaves (a plain Xvfb, xvfb-run) it starts every time, and where no Qt platform can
// start it says so in one line of its own and exits with 1 instead of aborting.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness/child_process.h"
#include "harness/scratch_folder.h"
#include "harness/x_display.h"

namespace marivelle::e2e {

using namespace harness;

namespace {

// Generous: a loaded two-core machine runs these beside everything else.
constexpr Milliseconds kStartBound = 30s;
constexpr Milliseconds kEndBound = 10s;
constexpr int kStarts = 20;

std::string describe(const ExitStatus& status) {
  if (status.signal != 0) return std::string("ended by ") + sigabbrev_np(status.signal);
  return "exit code " + std::to_string(status.code);
}

class ResettingServerE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdpyinfo"})
      if (findInPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    ASSERT_TRUE(scratch_);
    std::string why;
    display_ = VirtualDisplay::start(&why, ServerReset::whenLastClientLeaves);
    ASSERT_TRUE(display_) << why;
  }

  std::unique_ptr<ScratchFolder> scratch_ = ScratchFolder::make("start");
  std::unique_ptr<VirtualDisplay> display_;
};

// A frame line of MARIVELLE_DEBUG=1: the window is up and being drawn.
bool drawing(const std::string& errors) {
  return errors.find(" frames, ") != std::string::npos;
}

// Every start either draws its window or says why. Nothing else of ours is connected while
// the program starts, as under xvfb-run, and the server resets after each run ends, so each
// start meets a server that has just reset.
TEST_F(ResettingServerE2e, StartsAndEndsWithZeroEveryTime) {
  Environment env = scratch_->isolatedEnvironment();
  env["DISPLAY"] = display_->name();
  env["MARIVELLE_DEBUG"] = "1";
  for (int run = 1; run <= kStarts; ++run) {
    SCOPED_TRACE("start " + std::to_string(run) + " of " + std::to_string(kStarts));
    const std::string errPath = (scratch_->path() / ("run" + std::to_string(run) + ".err")).string();
    auto saver = ChildProcess::start(MARIVELLE_E2E_PROGRAM, {"/s"}, env, {}, errPath);
    ASSERT_TRUE(saver);
    const bool settled = waitUntil([&] { return !saver->running() || drawing(readFile(errPath)); }, kStartBound);
    ASSERT_TRUE(settled) << "nothing drawn within " << kStartBound.count() << " ms\n" << readFile(errPath);
    if (!saver->running()) {
      const auto status = saver->waitForExit(kEndBound);
      FAIL() << "ended before it drew, " << (status ? describe(*status) : "unknown") << "\n" << readFile(errPath);
    }
    saver->sendSignal(SIGTERM);
    const auto status = saver->waitForExit(kEndBound);
    ASSERT_TRUE(status) << "still running " << kEndBound.count() << " ms after SIGTERM";
    ASSERT_EQ(status->signal, 0) << describe(*status) << "\n" << readFile(errPath);
    ASSERT_EQ(status->code, 0) << readFile(errPath);
  }
}

// Whether the process catches SIGTERM yet (its SigCgt mask in /proc).
bool catchesTerm(pid_t pid) {
  const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("SigCgt:");
  if (at == std::string::npos) return false;
  const unsigned long long mask = std::strtoull(status.c_str() + at + 7, nullptr, 16);
  return (mask >> (SIGTERM - 1)) & 1u;
}

// The session may end the program at any moment of its start-up: the signal must always
// end it the orderly way, never the default one.
TEST_F(ResettingServerE2e, ASignalAtAnyMomentOfTheStartEndsItTheOrderlyWay) {
  Environment env = scratch_->isolatedEnvironment();
  env["DISPLAY"] = display_->name();
  for (const int delayMs : {0, 1, 3, 10, 30, 100, 300}) {
    SCOPED_TRACE("SIGTERM " + std::to_string(delayMs) + " ms after the handler is in");
    const std::string errPath = (scratch_->path() / ("signal" + std::to_string(delayMs) + ".err")).string();
    auto saver = ChildProcess::start(MARIVELLE_E2E_PROGRAM, {"/s"}, env, {}, errPath);
    ASSERT_TRUE(saver);
    ASSERT_TRUE(waitUntil([&] { return !saver->running() || catchesTerm(saver->pid()); }, kStartBound));
    ASSERT_TRUE(saver->running()) << readFile(errPath);
    // The moment within the start-up is the point of the case, so it is a fixed delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    saver->sendSignal(SIGTERM);
    const auto status = saver->waitForExit(kStartBound);
    ASSERT_TRUE(status) << "still running after SIGTERM";
    EXPECT_EQ(status->signal, 0) << describe(*status) << "\n" << readFile(errPath);
    EXPECT_EQ(status->code, 0) << readFile(errPath);
  }
}

// An X server that takes every connection and closes it once the client has asked to be set
// up, as a server does with the connections it is setting up when it resets. It listens on
// the abstract socket xcb tries first, so no file is left behind.
class ClosingXServer {
 public:
  static std::unique_ptr<ClosingXServer> start() {
    const int first = 1000 + static_cast<int>(::getpid() % 300);
    for (int number = first; number < first + 40; ++number) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) return nullptr;
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
      std::memcpy(address.sun_path + 1, name.data(), name.size());
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(fd, 16) == 0)
        return std::unique_ptr<ClosingXServer>(new ClosingXServer(fd, ":" + std::to_string(number)));
      ::close(fd);
    }
    return nullptr;
  }
  ~ClosingXServer() {
    ::shutdown(fd_, SHUT_RDWR);  // wakes the accepting thread
    thread_.join();
    ::close(fd_);
  }
  const std::string& name() const { return name_; }

 private:
  ClosingXServer(int fd, std::string name) : fd_(fd), name_(std::move(name)), thread_([this] { serve(); }) {}

  void serve() {
    for (;;) {
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      pollfd p{client, POLLIN, 0};
      char request[256];
      if (::poll(&p, 1, 5000) > 0) {
        const ssize_t ignored = ::read(client, request, sizeof request);
        (void)ignored;
      }
      ::close(client);
    }
  }

  int fd_;
  std::string name_;
  std::thread thread_;
};

struct NoPlatformCase {
  const char* what;
  Environment variables;  // "{closing}" stands for the closing server's display name
  std::string named;      // what the line has to name
  friend void PrintTo(const NoPlatformCase& c, std::ostream* os) { *os << c.what; }
};

class NoPlatformE2e : public ::testing::TestWithParam<NoPlatformCase> {};

TEST_P(NoPlatformE2e, SaysSoInOneLineAndExitsWithOne) {
  const std::unique_ptr<ScratchFolder> scratch = ScratchFolder::make("start");
  ASSERT_TRUE(scratch);
  std::unique_ptr<ClosingXServer> closing;
  Environment env = scratch->isolatedEnvironment();
  for (auto [name, value] : GetParam().variables) {
    if (value && *value == "{closing}") {
      if (!closing) closing = ClosingXServer::start();
      ASSERT_TRUE(closing) << "no display number was free for the closing server";
      value = closing->name();
    }
    env[name] = value;
  }
  const std::string errPath = (scratch->path() / "err").string();
  auto saver = ChildProcess::start(MARIVELLE_E2E_PROGRAM, {"/s"}, env, {}, errPath);
  ASSERT_TRUE(saver);
  const auto status = saver->waitForExit(kStartBound);
  ASSERT_TRUE(status) << "still running " << kStartBound.count() << " ms after its start";

  const std::string err = readFile(errPath);
  EXPECT_EQ(status->signal, 0) << describe(*status) << "\n" << err;
  EXPECT_EQ(status->code, 1) << err;
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(), '\n') << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "more than one line:\n" << err;
  EXPECT_EQ(err.rfind("marivelle:", 0), 0u) << err;
  EXPECT_EQ(err.find("Reinstalling"), std::string::npos) << err;
  const std::string named = GetParam().named == "{closing}" && closing ? closing->name() : GetParam().named;
  EXPECT_NE(err.find(named), std::string::npos) << "does not name " << named << ":\n" << err;
}

INSTANTIATE_TEST_SUITE_P(
    Environments, NoPlatformE2e,
    ::testing::Values(
        NoPlatformCase{"x_server_not_there", {{"DISPLAY", ":987654"}}, ":987654"},
        NoPlatformCase{"x_named_and_not_there", {{"DISPLAY", ":987654"}, {"QT_QPA_PLATFORM", "xcb"}}, ":987654"},
        // Qt, not our check, finds out here: X comes after a plugin that is not there.
        NoPlatformCase{"x_not_there_behind_a_missing_plugin",
                       {{"DISPLAY", ":987654"}, {"QT_QPA_PLATFORM", "marivelle-none;xcb"}},
                       ":987654"},
        NoPlatformCase{"x_server_closes_every_connection", {{"DISPLAY", "{closing}"}}, "{closing}"},
        NoPlatformCase{"x_server_closes_every_connection_qt_asks",
                       {{"DISPLAY", "{closing}"}, {"QT_QPA_PLATFORM", "marivelle-none;xcb"}},
                       "{closing}"},
        NoPlatformCase{
            "wayland_socket_nobody_serves", {{"WAYLAND_DISPLAY", "wayland-marivelle-none"}}, "wayland-marivelle-none"},
        NoPlatformCase{"wayland_named_and_nobody_serves",
                       {{"WAYLAND_DISPLAY", "wayland-marivelle-none"}, {"QT_QPA_PLATFORM", "wayland"}},
                       "wayland-marivelle-none"},
        NoPlatformCase{"plugin_not_there", {{"QT_QPA_PLATFORM", "marivelle-none"}}, "marivelle-none"},
        NoPlatformCase{"plugin_not_there_with_a_display",
                       {{"QT_QPA_PLATFORM", "marivelle-none"}, {"DISPLAY", ":987654"}},
                       "marivelle-none"}),
    [](const ::testing::TestParamInfo<NoPlatformCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace marivelle::e2e
