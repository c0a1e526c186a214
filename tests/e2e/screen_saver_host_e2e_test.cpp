// The program under the screen-saver host Linux users have: Debian's xscreensaver daemon on
// a private X server, with a ~/.xscreensaver of the test's own that names `marivelle --root`
// as its only program. Activating the saver shows moving water, deactivating it ends the
// program within a few seconds, and nothing of the run is left behind.
//
// The daemon runs no program as root: where the tests run as root, it and its commands run
// as an unprivileged user with a home of the test's own.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/child_process.h"
#include "harness/scratch_folder.h"
#include "harness/screen_image.h"
#include "harness/x_display.h"

namespace marivelle::e2e {

using namespace harness;

namespace {

// Generous: a loaded two-core machine runs these beside everything else.
constexpr Milliseconds kStartBound = 30s;
constexpr Milliseconds kEndBound = 10s;
constexpr unsigned kNobody = 65534;
constexpr Region kWholeScreen{0, 0, kScreenWidth, kScreenHeight};

// The processes whose environment holds `mark`: everything this test started, however deep
// down the daemon's tree.
std::vector<pid_t> processesMarked(const std::string& mark) {
  std::vector<pid_t> out;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return out;
  while (const dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0' || pid == ::getpid()) continue;
    const std::string environ = readFile("/proc/" + std::to_string(pid) + "/environ");
    // Entries are separated by zero bytes; a zombie has none left and is over already.
    if (environ.find(std::string(1, '\0') + mark + '\0') != std::string::npos ||
        environ.rfind(mark + '\0', 0) == 0)
      out.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(proc);
  return out;
}

std::string exeOf(pid_t pid) {
  std::error_code ignored;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ignored).string();
}

class ScreenSaverHostE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdpyinfo", "xwd", "xscreensaver", "xscreensaver-command"})
      if (findInPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    asRoot_ = ::geteuid() == 0;
    if (asRoot_ && findInPath("setpriv").empty()) GTEST_SKIP() << "setpriv is needed to leave root";

    folder_ = ScratchFolder::make("xss");
    ASSERT_TRUE(folder_);
    scratch_ = folder_->path();
    mark_ = "MARIVELLE_E2E_MARK=" + scratch_.filename().string();

    // The one program of the daemon's list.
    std::ofstream(scratch_ / ".xscreensaver") << "mode:\t\tone\n"
                                              "selected:\t0\n"
                                              "timeout:\t1:00:00\n"
                                              "cycle:\t\t0:00:00\n"
                                              "lock:\t\tFalse\n"
                                              "fade:\t\tFalse\n"
                                              "unfade:\t\tFalse\n"
                                              "splash:\t\tFalse\n"
                                              "dpmsEnabled:\tFalse\n"
                                              "verbose:\tTrue\n"
                                              "programs:\t\\\n"
                                              "  \"Marivelle\"  "
                                           << MARIVELLE_E2E_PROGRAM << " --root  \\n\\\n\n";
    if (asRoot_) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch_))
        ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
      ASSERT_EQ(::chown(scratch_.c_str(), kNobody, kNobody), 0);
      // The unprivileged user has to reach the program where it was built.
      const ToolResult reach =
          runTool(findInPath("setpriv"), unprivileged({"test", "-x", MARIVELLE_E2E_PROGRAM}), {});
      if (!reach.status || reach.status->code != 0)
        GTEST_SKIP() << "an unprivileged user cannot run " << MARIVELLE_E2E_PROGRAM;
    }
    std::string why;
    display_ = VirtualDisplay::start(&why);
    ASSERT_TRUE(display_) << why;
  }

  void TearDown() override {
    daemon_.reset();
    display_.reset();
    folder_.reset();
  }

  std::vector<std::string> unprivileged(std::vector<std::string> command) const {
    if (!asRoot_) return command;
    std::vector<std::string> args{"--reuid=" + std::to_string(kNobody),
                                  "--regid=" + std::to_string(kNobody), "--clear-groups"};
    args.insert(args.end(), command.begin(), command.end());
    return args;
  }
  std::string launcher(const std::string& program) const {
    return asRoot_ ? findInPath("setpriv") : program;
  }

  // The daemon's world: this display, this home, the program's diagnostics on (so its frames
  // are counted in the daemon's log), and the mark that finds everything it starts.
  Environment environment() const {
    return folder_->isolatedEnvironment({{"DISPLAY", display_->name()},
                                         {"MARIVELLE_DEBUG", "1"},
                                         {"MARIVELLE_E2E_MARK", scratch_.filename().string()}});
  }

  bool command(const std::string& verb) const {
    const std::string tool = findInPath("xscreensaver-command");
    const ToolResult r = runTool(launcher(tool), unprivileged({tool, verb}), environment(), 10s);
    return r.status && r.status->code == 0;
  }

  std::string log() const {
    return readFile((scratch_ / "daemon.err").string()) +
           readFile((scratch_ / "daemon.out").string());
  }

  // Our program among the daemon's children, once it runs.
  std::optional<pid_t> program() const {
    for (const pid_t pid : processesMarked(mark_))
      if (exeOf(pid) == std::filesystem::canonical(MARIVELLE_E2E_PROGRAM).string()) return pid;
    return std::nullopt;
  }

  bool asRoot_ = false;
  std::unique_ptr<ScratchFolder> folder_;
  std::filesystem::path scratch_;
  std::string mark_;
  std::unique_ptr<VirtualDisplay> display_;
  std::unique_ptr<ChildProcess> daemon_;
};

TEST_F(ScreenSaverHostE2e, XscreensaverShowsTheWaterAndEndsItOnDeactivation) {
  const std::string xscreensaver = findInPath("xscreensaver");
  daemon_ = ChildProcess::start(launcher(xscreensaver), unprivileged({xscreensaver, "-no-splash"}),
                                environment(), (scratch_ / "daemon.out").string(),
                                (scratch_ / "daemon.err").string());
  ASSERT_TRUE(daemon_);
  ASSERT_TRUE(waitUntil([&] { return command("-time") || !daemon_->running(); }, kStartBound) &&
              daemon_->running())
      << "the daemon did not come up\n"
      << log();
  const auto before = display_->screenshot();
  ASSERT_TRUE(before);
  ASSERT_FALSE(program()) << "the program runs before the saver was activated";

  ASSERT_TRUE(command("-activate")) << log();
  ASSERT_TRUE(waitUntil([&] { return bool(program()); }, kStartBound))
      << "the daemon did not start it\n"
      << log();
  // Drawn, frame after frame, all over the screen.
  ASSERT_TRUE(waitUntil([&] { return log().find(" frames, ") != std::string::npos; }, kStartBound))
      << "no frames counted\n"
      << log();
  std::optional<ScreenImage> first, second;
  const bool moving = waitUntil(
      [&] {
        first = display_->screenshot();
        second = display_->screenshot();
        return first && second && dominantShare(*first, kWholeScreen) < 0.9 &&
               differingPixels(*first, *second) > 100;
      },
      kStartBound, 100ms);
  EXPECT_TRUE(moving) << "no moving water on the screen\n" << log();
  if (first) {
    EXPECT_GT(differingPixels(*before, *first), kScreenWidth * kScreenHeight / 2u)
        << "the screen did not change";
  }

  const pid_t running = *program();
  ASSERT_TRUE(command("-deactivate")) << log();
  EXPECT_TRUE(waitUntil([&] { return !program(); }, kEndBound))
      << "still running " << kEndBound.count() << " ms after the deactivation (pid " << running
      << ")\n"
      << log();

  ASSERT_TRUE(command("-exit")) << log();
  const auto ended = daemon_->waitForExit(kEndBound);
  EXPECT_TRUE(ended) << "the daemon did not exit\n" << log();
  EXPECT_TRUE(waitUntil([&] { return processesMarked(mark_).empty(); }, kEndBound))
      << processesMarked(mark_).size() << " processes of the run are left\n"
      << log();
}

}  // namespace
}  // namespace marivelle::e2e
