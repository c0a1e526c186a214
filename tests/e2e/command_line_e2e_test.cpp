// The program's command line as a user types it: each line either starts what it names —
// the full-screen window, a drawing inside another program's window, a drawing on the root
// window, the options — or says in one line what is wrong and exits with the code that
// tells why (2 for the arguments, 1 for the window or display it found missing). Nothing
// ever leaves an invisible process behind or takes over the screen by mistake.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/child_process.h"
#include "harness/host_window.h"
#include "harness/scratch_folder.h"
#include "harness/screen_image.h"
#include "harness/x_display.h"
#include "platform/sqlite/sqlite_registry.h"
#include "settings/settings_store.h"

namespace marivelle::e2e {

using namespace harness;

namespace {

// Generous: a loaded two-core machine runs these beside everything else.
constexpr Milliseconds kStartBound = 30s;
constexpr Milliseconds kEndBound = 10s;

constexpr Region kHost{40, 50, 320, 200};
constexpr Region kWholeScreen{0, 0, kScreenWidth, kScreenHeight};

// What a line leads to.
enum class Outcome {
  Says,     // ends at once with `code`, having said `said` on `stream`
  Popup,    // the program's own window over the whole screen
  InHost,   // drawn inside the test's host window, at its size
  OnRoot,   // drawn on the root: a window of the screen's size below every other
  NoWater,  // the options or a message: no window over the screen, nothing drawn on it
};
enum class Stream { Out, Err };
// What the program finds to show itself on.
enum class Seat {
  None,         // no display at all
  X,            // a private X server, with the host window on it
  WaylandOnly,  // only a Wayland display is named
};

struct CommandCase {
  const char* what;
  std::vector<std::string> args;  // "{host}" and "{hostHex}" stand for the host window's id
  Seat seat;
  Outcome outcome;
  int code = 0;
  Stream stream = Stream::Err;
  std::string said = {};  // a part of what is said (with the same stand-ins)
  bool oneLine = true;
  Environment extra = {};  // set for the program (with the same stand-ins)
  bool desktopModeStored = false;  // the store says the last run ended in desktop mode
  std::optional<bool> desktopModeAfter = {};  // what the store says once the run has ended
  std::string unsaid = {};                    // never said on standard error
  friend void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.what; }
};

std::string describe(const ExitStatus& status) {
  if (status.signal != 0) return std::string("ended by ") + sigabbrev_np(status.signal);
  return "exit code " + std::to_string(status.code);
}

std::string hex(XWindow id) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%lx", id);
  return text;
}

class CommandLineE2e : public ::testing::TestWithParam<CommandCase> {
 protected:
  void SetUp() override {
    folder_ = ScratchFolder::make("cli");
    ASSERT_TRUE(folder_);
    scratch_ = folder_->path();
    if (GetParam().seat != Seat::X) return;
    for (const char* tool : {"Xvfb", "xdpyinfo", "xdotool", "xwd", "xwininfo"})
      if (findInPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    std::string why;
    display_ = VirtualDisplay::start(&why);
    ASSERT_TRUE(display_) << why;
    const std::string out = (scratch_ / "host.out").string();
    host_ = ChildProcess::start(MARIVELLE_E2E_HOST_WINDOW,
                                {std::to_string(kHost.width), std::to_string(kHost.height),
                                 std::to_string(kHost.x), std::to_string(kHost.y)},
                                {{"DISPLAY", display_->name()}}, out);
    ASSERT_TRUE(host_);
    ASSERT_TRUE(
        waitUntil([&] { return readFile(out).find('\n') != std::string::npos; }, kStartBound));
    hostId_ = std::strtoul(readFile(out).c_str(), nullptr, 10);
    ASSERT_NE(hostId_, 0u);
  }

  void TearDown() override {
    program_.reset();
    host_.reset();
    display_.reset();
    folder_.reset();
  }

  std::string withHost(std::string text) const {
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"{hostHex}", hex(hostId_)},
          std::pair<std::string, std::string>{"{host}", std::to_string(hostId_)}})
      for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
        text.replace(at, mark.size(), value);
    return text;
  }

  // Only what the case sets reaches the program: no display but the test's, a home and a
  // store of its own.
  Environment environment() const {
    Environment env = folder_->isolatedEnvironment();
    if (display_) env["DISPLAY"] = display_->name();
    if (GetParam().seat == Seat::WaylandOnly) env["WAYLAND_DISPLAY"] = "wayland-marivelle-none";
    for (const auto& [name, value] : GetParam().extra)
      env[name] = value ? std::optional(withHost(*value)) : value;
    return env;
  }

  std::string out() const { return readFile((scratch_ / "out").string()); }
  std::string err() const { return readFile((scratch_ / "err").string()); }
  std::string said() const { return "\nstdout: " + out() + "\nstderr: " + err(); }

  // The program's viewable windows and where they are.
  std::vector<std::pair<XWindow, WindowGeometry>> windowsOfProgram() const {
    std::vector<std::pair<XWindow, WindowGeometry>> out;
    for (const XWindow w : display_->visibleWindowsOf(program_->pid()))
      if (const auto g = display_->geometry(w)) out.emplace_back(w, *g);
    return out;
  }

  static bool coversScreen(const WindowGeometry& g) {
    return g.x == 0 && g.y == 0 && g.width == kScreenWidth && g.height == kScreenHeight;
  }

  // What the screen shows in `region` is the program's drawing: not one flat colour, and
  // hardly anything of the host's own colour left.
  ::testing::AssertionResult drawnIn(const Region& region) const {
    double dominant = 1, hostShare = 1;
    const bool drawn = waitUntil(
        [&] {
          const auto shot = display_->screenshot();
          if (!shot) return false;
          dominant = dominantShare(*shot, region);
          hostShare = shareOfColour(*shot, region, kHostWindowColour);
          return dominant < 0.9 && hostShare < 0.01;
        },
        kStartBound, 100ms);
    if (drawn) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the commonest colour covers " << dominant << ", the host's " << hostShare << said();
  }

  // A hosted or full-screen run ends the orderly way when the session (or the host) says so.
  void endsOnSigterm() {
    program_->sendSignal(SIGTERM);
    const auto status = program_->waitForExit(kEndBound);
    ASSERT_TRUE(status) << "still running " << kEndBound.count() << " ms after SIGTERM";
    EXPECT_EQ(status->signal, 0) << describe(*status) << said();
    EXPECT_EQ(status->code, 0) << said();
  }

  std::unique_ptr<ScratchFolder> folder_;
  std::filesystem::path scratch_;
  std::unique_ptr<VirtualDisplay> display_;
  std::unique_ptr<ChildProcess> host_;
  XWindow hostId_ = 0;
  std::unique_ptr<ChildProcess> program_;
};

TEST_P(CommandLineE2e, DoesWhatTheLineAsks) {
  const CommandCase& c = GetParam();
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(withHost(a));
  if (c.desktopModeStored) {
    platform::SqliteRegistry store((scratch_ / "registry.db").string());
    const std::uint8_t on[1] = {1};
    ASSERT_EQ(store.createKey(settings::kRegistryKeyPath), platform::kRegOk);
    ASSERT_EQ(store.setValue(settings::kRegistryKeyPath, "Overlay", platform::kRegBinary, on),
              platform::kRegOk);
  }
  program_ = ChildProcess::start(MARIVELLE_E2E_PROGRAM, args, environment(),
                                 (scratch_ / "out").string(), (scratch_ / "err").string());
  ASSERT_TRUE(program_);

  switch (c.outcome) {
    case Outcome::Says: {
      const auto status = program_->waitForExit(kStartBound);
      ASSERT_TRUE(status) << "still running " << kStartBound.count() << " ms after its start"
                          << said();
      EXPECT_EQ(status->signal, 0) << describe(*status) << said();
      EXPECT_EQ(status->code, c.code) << said();
      const std::string text = c.stream == Stream::Out ? out() : err();
      const std::string other = c.stream == Stream::Out ? err() : out();
      EXPECT_NE(text.find(withHost(c.said)), std::string::npos)
          << "does not say: " << withHost(c.said) << said();
      EXPECT_EQ(other, "") << "said on the other stream too";
      ASSERT_FALSE(text.empty());
      EXPECT_EQ(text.back(), '\n') << said();
      if (c.oneLine) {
        EXPECT_EQ(text.find('\n'), text.size() - 1) << "more than one line" << said();
      }
      if (c.stream == Stream::Err) {
        EXPECT_EQ(text.rfind("marivelle: ", 0), 0u) << said();
      }
      break;
    }
    case Outcome::Popup: {
      ASSERT_TRUE(waitUntil(
          [&] {
            for (const auto& [w, g] : windowsOfProgram())
              if (coversScreen(g)) return true;
            return !program_->running();
          },
          kStartBound))
          << "no window over the screen" << said();
      ASSERT_TRUE(program_->running()) << said();
      if (!c.said.empty()) {
        EXPECT_TRUE(waitUntil([&] { return err().find(c.said) != std::string::npos; }, kStartBound))
            << "does not say: " << c.said << said();
      }
      // Task bars and docks know it by its class and show its icon.
      for (const auto& [w, g] : windowsOfProgram()) {
        const std::optional<std::string> props = display_->output(
            "xprop", {"-len", "64", "-id", std::to_string(w), "WM_CLASS", "_NET_WM_ICON"});
        ASSERT_TRUE(props);
        EXPECT_NE(props->find("WM_CLASS(STRING) = \"marivelle\", \"marivelle\""), std::string::npos)
            << *props;
        EXPECT_NE(props->find("_NET_WM_ICON(CARDINAL) = "), std::string::npos) << *props;
      }
      endsOnSigterm();
      break;
    }
    case Outcome::InHost: {
      ASSERT_TRUE(waitUntil(
          [&] {
            const std::vector<XWindow> inside = display_->children(hostId_);
            if (inside.size() != 1) return !program_->running();
            const auto g = display_->geometry(inside.front());
            return g && g->width == kHost.width && g->height == kHost.height;
          },
          kStartBound))
          << "no window of the host's size inside it" << said();
      ASSERT_TRUE(program_->running()) << said();
      EXPECT_TRUE(drawnIn(kHost));
      // Its one visible window is the one inside the host: nothing over the screen.
      const auto own = windowsOfProgram();
      ASSERT_EQ(own.size(), 1u);
      EXPECT_EQ(own.front().first, display_->children(hostId_).front());
      endsOnSigterm();
      break;
    }
    case Outcome::OnRoot: {
      ASSERT_TRUE(waitUntil(
          [&] {
            const auto own = windowsOfProgram();
            return (own.size() == 1 && coversScreen(own.front().second)) || !program_->running();
          },
          kStartBound))
          << "no window of the screen's size" << said();
      ASSERT_TRUE(program_->running()) << said();
      const XWindow ours = windowsOfProgram().front().first;
      // On the root, below every other window (the host stays above it), and no window
      // manager's to take.
      const std::vector<XWindow> stack = display_->children(display_->rootWindow());
      ASSERT_FALSE(stack.empty());
      EXPECT_EQ(stack.back(), ours) << "not the bottom window of the root";
      const std::optional<std::string> report =
          display_->output("xwininfo", {"-all", "-id", std::to_string(ours)});
      ASSERT_TRUE(report);
      EXPECT_NE(report->find("Override Redirect State: yes"), std::string::npos) << *report;
      EXPECT_TRUE(
          drawnIn({kHost.x + kHost.width, 0, kScreenWidth - kHost.x - kHost.width, kScreenHeight}));
      const auto shot = display_->screenshot();
      ASSERT_TRUE(shot);
      EXPECT_EQ(shareOfColour(*shot, kHost, kHostWindowColour), 1.0)
          << "the host window is not on top any more";
      endsOnSigterm();
      break;
    }
    case Outcome::NoWater: {
      // The options sheet or a message shows, or the run ends at once; either way no window
      // of it covers the screen.
      bool covered = false;
      ASSERT_TRUE(waitUntil(
          [&] {
            const auto own = windowsOfProgram();
            for (const auto& [w, g] : own) covered = covered || coversScreen(g);
            return !own.empty() || !program_->running();
          },
          kStartBound))
          << "neither a window nor an end" << said();
      EXPECT_FALSE(covered) << "a window over the whole screen" << said();
      if (!program_->running()) {
        const auto status = program_->waitForExit(kEndBound);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->code, 0) << describe(*status) << said();
      }
      break;
    }
  }
  if (!c.unsaid.empty()) {
    EXPECT_EQ(err().find(c.unsaid), std::string::npos) << said();
  }
  if (c.desktopModeAfter) {
    ASSERT_FALSE(program_->running());
    platform::SqliteRegistry store((scratch_ / "registry.db").string());
    platform::RegValue overlay;
    ASSERT_EQ(store.getValue(settings::kRegistryKeyPath, "Overlay", &overlay), platform::kRegOk);
    EXPECT_EQ(overlay.data, std::vector<std::uint8_t>{*c.desktopModeAfter}) << said();
  }
}

const std::string kSeeHelp = "see 'marivelle --help'";

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineE2e,
    ::testing::Values(
        // Help, the version and mistakes need no display.
        CommandCase{"help",
                    {"--help"},
                    Seat::None,
                    Outcome::Says,
                    0,
                    Stream::Out,
                    "Usage: marivelle",
                    false},
        CommandCase{"help_beside_a_switch",
                    {"/s", "--help"},
                    Seat::None,
                    Outcome::Says,
                    0,
                    Stream::Out,
                    "--window-id ID",
                    false},
        CommandCase{
            "version", {"--version"}, Seat::None, Outcome::Says, 0, Stream::Out, "marivelle 1.1"},
        CommandCase{"unknown_option",
                    {"--bogus"},
                    Seat::X,
                    Outcome::Says,
                    2,
                    Stream::Err,
                    "unknown option '--bogus'; " + kSeeHelp},
        CommandCase{"unknown_option_after_a_switch",
                    {"/s", "--fulscreen"},
                    Seat::X,
                    Outcome::Says,
                    2,
                    Stream::Err,
                    kSeeHelp},
        CommandCase{"window_id_without_its_id",
                    {"--window-id"},
                    Seat::X,
                    Outcome::Says,
                    2,
                    Stream::Err,
                    "--window-id needs the id of a window"},
        CommandCase{"window_id_that_is_no_number",
                    {"-window-id", "top"},
                    Seat::X,
                    Outcome::Says,
                    2,
                    Stream::Err,
                    "'top' is not a window id"},
        CommandCase{"two_hosts",
                    {"--root", "--window-id", "{host}"},
                    Seat::X,
                    Outcome::Says,
                    2,
                    Stream::Err,
                    "name two different windows"},
        // Windows that are not there.
        // A switch that takes a window id is wrong without one, as an option is.
        CommandCase{"preview_without_an_id",
                    {"/p"},
                    Seat::None,
                    Outcome::Says,
                    2,
                    Stream::Err,
                    "/p needs the id of a window (a decimal number, or 0x and hexadecimal "
                    "digits, as xwininfo prints it); " +
                        kSeeHelp},
        CommandCase{"preview_of_no_window",
                    {"/p", "0x1fffff0"},
                    Seat::X,
                    Outcome::Says,
                    1,
                    Stream::Err,
                    "cannot draw into window 0x1fffff0: there is no such window"},
        CommandCase{"window_id_of_no_window",
                    {"--window-id", "33554416"},
                    Seat::X,
                    Outcome::Says,
                    1,
                    Stream::Err,
                    "cannot draw into window 0x1fffff0: there is no such window"},
        CommandCase{"root_named_by_a_host_that_is_no_id",
                    {"--root"},
                    Seat::X,
                    Outcome::Says,
                    1,
                    Stream::Err,
                    "XSCREENSAVER_WINDOW is 'screen 0', which is not a window id",
                    true,
                    {{"XSCREENSAVER_WINDOW", "screen 0"}}},
        // What needs X says so without it, on a Wayland session too.
        CommandCase{"preview_without_x",
                    {"/p", "12"},
                    Seat::None,
                    Outcome::Says,
                    1,
                    Stream::Err,
                    "/p needs X11, and DISPLAY is not set"},
        CommandCase{"root_on_wayland_alone",
                    {"--root"},
                    Seat::WaylandOnly,
                    Outcome::Says,
                    1,
                    Stream::Err,
                    "--root needs X11, and DISPLAY is not set"},
        CommandCase{"window_id_on_wayland_alone",
                    {"-window-id", "0x200001"},
                    Seat::WaylandOnly,
                    Outcome::Says,
                    1,
                    Stream::Err,
                    "-window-id needs X11, and DISPLAY is not set"},
        CommandCase{"desktop_mode_on_wayland_alone",
                    {"/s"},
                    Seat::WaylandOnly,
                    Outcome::Says,
                    1,
                    Stream::Err,
                    "desktop mode needs X11, and DISPLAY is not set; marivelle --window runs "
                    "window mode",
                    true,
                    {},
                    true},
        // Drawn into the host, however its id is written and whoever names it.
        CommandCase{"preview_decimal", {"/p", "{host}"}, Seat::X, Outcome::InHost},
        CommandCase{"preview_hexadecimal", {"/p", "{hostHex}"}, Seat::X, Outcome::InHost},
        CommandCase{
            "window_id_hexadecimal", {"--window-id", "{hostHex}"}, Seat::X, Outcome::InHost},
        CommandCase{
            "window_id_one_dash_decimal", {"-window-id", "{host}"}, Seat::X, Outcome::InHost},
        CommandCase{"window_id_with_equals", {"--window-id={host}"}, Seat::X, Outcome::InHost},
        CommandCase{"root_named_by_the_host",
                    {"--root"},
                    Seat::X,
                    Outcome::InHost,
                    0,
                    Stream::Err,
                    "",
                    true,
                    {{"XSCREENSAVER_WINDOW", "{hostHex}"}}},
        // On the root window itself.
        CommandCase{"root", {"--root"}, Seat::X, Outcome::OnRoot},
        CommandCase{"root_one_dash", {"-root"}, Seat::X, Outcome::OnRoot},
        // The screen saver's switches run as they always have: any letter but c, p and a runs.
        CommandCase{"run", {"/s"}, Seat::X, Outcome::Popup},
        CommandCase{"run_with_a_dash", {"-s"}, Seat::X, Outcome::Popup},
        CommandCase{"any_other_letter_runs", {"-x"}, Seat::X, Outcome::Popup},
        // ... but the letters a Linux user types for help, which need no display.
        CommandCase{"help_dash_h",
                    {"-h"},
                    Seat::None,
                    Outcome::Says,
                    0,
                    Stream::Out,
                    "Usage: marivelle",
                    false},
        CommandCase{"help_dash_question_mark",
                    {"-?"},
                    Seat::None,
                    Outcome::Says,
                    0,
                    Stream::Out,
                    "Usage: marivelle",
                    false},
        CommandCase{"help_slash_question_mark",
                    {"/?"},
                    Seat::None,
                    Outcome::Says,
                    0,
                    Stream::Out,
                    "Usage: marivelle",
                    false},
        CommandCase{"help_slash_h",
                    {"/h"},
                    Seat::None,
                    Outcome::Says,
                    0,
                    Stream::Out,
                    "Usage: marivelle",
                    false},
        // The display mode of one run, which the store does not keep.
        CommandCase{.what = "window_over_a_stored_desktop_mode",
                    .args = {"--window"},
                    .seat = Seat::X,
                    .outcome = Outcome::Popup,
                    .extra = {{"MARIVELLE_DEBUG", "1"}},
                    .desktopModeStored = true,
                    .desktopModeAfter = true,
                    .unsaid = "desktop mode"},
        CommandCase{.what = "desktop_without_a_status_area_host_runs_window_mode",
                    .args = {"--desktop"},
                    .seat = Seat::X,
                    .outcome = Outcome::Popup,
                    .said = "marivelle: desktop mode is left through the status-area icon, and "
                            "no status-area host is running; staying in window mode",
                    .desktopModeAfter = false},
        CommandCase{"two_display_modes",
                    {"--window", "--desktop"},
                    Seat::None,
                    Outcome::Says,
                    2,
                    Stream::Err,
                    "--window and --desktop ask for two display modes; " + kSeeHelp},
        CommandCase{"test", {"/T"}, Seat::X, Outcome::Popup},
        CommandCase{"options", {"/c"}, Seat::X, Outcome::NoWater},
        CommandCase{"nothing", {}, Seat::X, Outcome::NoWater},
        CommandCase{"password", {"/a"}, Seat::X, Outcome::NoWater}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace marivelle::e2e
