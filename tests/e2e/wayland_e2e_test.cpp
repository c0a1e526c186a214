// Window mode on a Wayland session, through Qt's own Wayland platform: on a headless weston
// of the test's own, with no X display anywhere, the program covers the output with water,
// draws frame after frame, and ends the orderly way on SIGTERM; and it ends, soon, when
// SIGTERM comes just as the compositor goes.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "harness/child_process.h"
#include "harness/scratch_folder.h"

namespace marivelle::e2e {

using namespace harness;

namespace {

// Generous: a loaded two-core machine runs these beside everything else.
constexpr Milliseconds kStartBound = 30s;
constexpr Milliseconds kEndBound = 10s;
constexpr int kWidth = 1024, kHeight = 768;

// The largest count of the "marivelle: N frames, ..." lines MARIVELLE_DEBUG=1 prints.
int framesCounted(const std::string& errors) {
  static const std::regex line("marivelle: ([0-9]+) frames, ");
  int most = 0;
  for (std::sregex_iterator it(errors.begin(), errors.end(), line), end; it != end; ++it)
    most = std::max(most, std::atoi((*it)[1].str().c_str()));
  return most;
}

class WaylandE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"weston", "weston-screenshooter", "convert"})
      if (findInPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    folder_ = ScratchFolder::make("wayland");
    ASSERT_TRUE(folder_);
    scratch_ = folder_->path();
    socket_ = "wayland-marivelle-" + std::to_string(::getpid());
    // Headless, drawn in memory, never blanking; --debug offers the screenshot protocol.
    compositor_ = ChildProcess::start(
        findInPath("weston"),
        {"--backend=headless-backend.so", "--socket=" + socket_,
         "--width=" + std::to_string(kWidth), "--height=" + std::to_string(kHeight), "--use-pixman",
         "--idle-time=0", "--debug"},
        environment(), (scratch_ / "weston.out").string(), (scratch_ / "weston.err").string());
    ASSERT_TRUE(compositor_);
    ASSERT_TRUE(waitUntil(
                    [&] {
                      return std::filesystem::exists(scratch_ / "runtime" / socket_) ||
                             !compositor_->running();
                    },
                    kStartBound) &&
                compositor_->running())
        << "weston did not come up\n"
        << readFile((scratch_ / "weston.err").string());
  }

  void TearDown() override {
    program_.reset();
    if (compositor_) {
      compositor_->sendSignal(SIGTERM);
      compositor_->waitForExit(kEndBound);
      compositor_.reset();
    }
    folder_.reset();
  }

  // A Wayland session and nothing else: no X display for Qt to fall back on.
  Environment environment() const {
    return folder_->isolatedEnvironment({{"WAYLAND_DISPLAY", socket_}, {"MARIVELLE_DEBUG", "1"}});
  }

  std::string errors() const { return readFile((scratch_ / "err").string()); }

  // Takes a screenshot through the compositor; its path, or empty.
  std::string screenshot() {
    const std::filesystem::path shots = scratch_ / "shots";
    std::error_code ignored;
    std::filesystem::remove_all(shots, ignored);
    std::filesystem::create_directories(shots);
    // The screenshooter writes into the folder it runs in.
    const ToolResult shot =
        runTool("/bin/sh", {"-c", "cd \"$1\" && exec weston-screenshooter", "sh", shots.string()},
                environment());
    if (!shot.status || shot.status->code != 0) return {};
    for (const auto& entry : std::filesystem::directory_iterator(shots))
      return entry.path().string();
    return {};
  }

  // ImageMagick's measure (such as "%k", the number of colours) of a part of a picture.
  static double measure(const std::string& picture, int top, int rows, const char* format) {
    const ToolResult r =
        runTool(findInPath("convert"),
                {picture, "-crop",
                 std::to_string(kWidth) + "x" + std::to_string(rows) + "+0+" + std::to_string(top),
                 "+repage", "-format", format, "info:"},
                {});
    return r.status && r.status->code == 0 ? std::atof(r.out.c_str()) : -1;
  }

  std::unique_ptr<ScratchFolder> folder_;
  std::filesystem::path scratch_;
  std::string socket_;
  std::unique_ptr<ChildProcess> compositor_;
  std::unique_ptr<ChildProcess> program_;
};

TEST_F(WaylandE2e, WindowModeCoversTheOutputDrawsFramesAndEndsOnSigterm) {
  program_ = ChildProcess::start(MARIVELLE_E2E_PROGRAM, {"/s"}, environment(), {},
                                 (scratch_ / "err").string());
  ASSERT_TRUE(program_);
  ASSERT_TRUE(
      waitUntil([&] { return framesCounted(errors()) > 0 || !program_->running(); }, kStartBound))
      << "no frames counted\n"
      << errors();
  ASSERT_TRUE(program_->running()) << errors();

  // Water all over the output, the strip at its top included: the window asked to cover
  // the whole output, so no panel of the shell darkens the top as it would over a window
  // that merely is the output's size.
  double colours = 0, topBrightness = 0, belowBrightness = 0;
  EXPECT_TRUE(waitUntil(
      [&] {
        const std::string shot = screenshot();
        if (shot.empty()) return false;
        colours = measure(shot, 0, kHeight, "%k");
        topBrightness = measure(shot, 0, 24, "%[fx:mean]");
        belowBrightness = measure(shot, 48, 24, "%[fx:mean]");
        return colours > 1000 && topBrightness > 0.7 * belowBrightness && belowBrightness > 0.1;
      },
      kStartBound, 200ms))
      << colours << " colours on the output; the top strip's brightness " << topBrightness
      << " beside " << belowBrightness << " below it\n"
      << errors();

  program_->sendSignal(SIGTERM);
  const auto status = program_->waitForExit(kEndBound);
  ASSERT_TRUE(status) << "still running " << kEndBound.count() << " ms after SIGTERM";
  EXPECT_EQ(status->signal, 0) << (status->signal ? sigabbrev_np(status->signal) : "") << "\n"
                               << errors();
  EXPECT_EQ(status->code, 0) << errors();
  // Nobody asked for desktop mode: nothing is said of it, not even with MARIVELLE_DEBUG.
  EXPECT_EQ(errors().find("desktop mode"), std::string::npos) << errors();
}

// The autostart entry's line on a Wayland session: desktop mode cannot be shown here, so
// the run goes on in window mode and says why.
TEST_F(WaylandE2e, DesktopNamedOnTheLineRunsWindowModeAndSaysWhy) {
  program_ = ChildProcess::start(MARIVELLE_E2E_PROGRAM, {"--desktop"}, environment(), {},
                                 (scratch_ / "err").string());
  ASSERT_TRUE(program_);
  ASSERT_TRUE(
      waitUntil([&] { return framesCounted(errors()) > 0 || !program_->running(); }, kStartBound))
      << "no frames counted\n"
      << errors();
  ASSERT_TRUE(program_->running()) << errors();
  EXPECT_NE(errors().find("marivelle: desktop mode cannot be shown on this display: it needs an "
                          "X session"),
            std::string::npos)
      << errors();
  program_->sendSignal(SIGTERM);
  const auto status = program_->waitForExit(kEndBound);
  ASSERT_TRUE(status) << "still running " << kEndBound.count() << " ms after SIGTERM";
  EXPECT_EQ(status->code, 0) << errors();
}

// As a session ends, the compositor and the program are told to end at about the same
// moment, in either order: the program always ends, and soon. (It once hung in a futex for
// ever: Qt's display, destroyed at the end, waited for its event thread, which waited in
// libwayland for a read that the compositor's going would never let happen.)
TEST_F(WaylandE2e, TwentySigtermsRacingTheCompositorsEndAllEnd) {
  constexpr int kRuns = 20, kAtOnce = 5;
  // The program's own deadline is under two seconds; a loaded machine gets some more.
  constexpr Milliseconds kRaceEndBound = 5s;
  struct Run {
    std::string socket;
    std::string err;
    std::unique_ptr<ChildProcess> compositor, program;
  };
  for (int first = 0; first < kRuns; first += kAtOnce) {
    std::vector<Run> runs(kAtOnce);
    for (int i = 0; i < kAtOnce; ++i) {
      Run& r = runs[static_cast<std::size_t>(i)];
      const std::string n = std::to_string(first + i);
      r.socket = socket_ + "-race-" + n;
      r.err = (scratch_ / ("race-" + n + ".err")).string();
      r.compositor =
          ChildProcess::start(findInPath("weston"),
                              {"--backend=headless-backend.so", "--socket=" + r.socket,
                               "--width=320", "--height=240", "--use-pixman", "--idle-time=0"},
                              environment(), {}, (scratch_ / ("weston-" + n + ".err")).string());
      ASSERT_TRUE(r.compositor);
    }
    for (Run& r : runs)
      ASSERT_TRUE(waitUntil(
          [&] { return std::filesystem::exists(scratch_ / "runtime" / r.socket); }, kStartBound))
          << "weston did not come up";
    for (int i = 0; i < kAtOnce; ++i) {
      Run& r = runs[static_cast<std::size_t>(i)];
      Environment env = environment();
      env["WAYLAND_DISPLAY"] = r.socket;
      env["MARIVELLE_REGISTRY"] =
          (scratch_ / ("race-" + std::to_string(first + i) + ".db")).string();
      r.program = ChildProcess::start(MARIVELLE_E2E_PROGRAM, {"/s"}, env, {}, r.err);
      ASSERT_TRUE(r.program);
    }
    for (Run& r : runs)
      ASSERT_TRUE(waitUntil([&] { return framesCounted(readFile(r.err)) > 0; }, kStartBound))
          << readFile(r.err);
    // Each pair in its own order, a few milliseconds apart or none.
    for (int i = 0; i < kAtOnce; ++i) {
      Run& r = runs[static_cast<std::size_t>(i)];
      ChildProcess& one = i % 2 == 0 ? *r.program : *r.compositor;
      ChildProcess& other = i % 2 == 0 ? *r.compositor : *r.program;
      one.sendSignal(SIGTERM);
      std::this_thread::sleep_for(Milliseconds((first + i) * 3 % 20));
      other.sendSignal(SIGTERM);
    }
    for (int i = 0; i < kAtOnce; ++i) {
      Run& r = runs[static_cast<std::size_t>(i)];
      const auto status = r.program->waitForExit(kRaceEndBound);
      ASSERT_TRUE(status) << "run " << first + i << " still running " << kRaceEndBound.count()
                          << " ms after SIGTERM\n"
                          << readFile(r.err);
      // Ended by itself: orderly (0), or cut short by the compositor's going (1).
      EXPECT_EQ(status->signal, 0) << (status->signal ? sigabbrev_np(status->signal) : "");
      EXPECT_LE(status->code, 1) << readFile(r.err);
    }
  }
}

}  // namespace
}  // namespace marivelle::e2e
