// The saver as a user meets it, on a private X server: what it shows, how it animates and
// pauses, how it ends, how it refuses a second copy, and how it draws into someone else's
// window. The program under test is $MARIVELLE_E2E_BINARY (the backend's probe unless the
// build names the real program).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "harness/child_process.h"
#include "harness/host_window.h"
#include "harness/scratch_folder.h"
#include "harness/screen_image.h"
#include "harness/test_desktop.h"
#include "harness/x_display.h"
#include "platform/sqlite/sqlite_registry.h"
#include "settings/settings_store.h"

namespace marivelle::e2e {

using namespace harness;

namespace {

// Generous: a loaded two-core machine runs these beside everything else.
constexpr Milliseconds kStartBound = 30s;
constexpr Milliseconds kEndBound = 10s;
constexpr Milliseconds kSettleBound = 15s;

// A variable that is set but empty counts as unset.
std::string environmentOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

class SaverE2e : public ::testing::Test {
 protected:
  // The desktop a case runs on: the bare server unless the case is one of those shown on
  // every desktop people have.
  virtual DesktopKind desktopKind() const { return kBareServer; }

  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdpyinfo", "xdotool", "xwininfo"})
      if (findInPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    folder_ = ScratchFolder::make("e2e");
    ASSERT_TRUE(folder_);
    scratch_ = folder_->path();
    std::string why;
    bool missing = false;
    desktop_ =
        TestDesktop::startLogical(desktopKind(), kScreenWidth, kScreenHeight, &why, &missing);
    if (missing) GTEST_SKIP() << why;
    ASSERT_TRUE(desktop_) << why;
    display_ = &desktop_->display();
    wholeScreen_ = desktop_->screen();
  }

  void TearDown() override {
    display_ = nullptr;
    desktop_.reset();
    folder_.reset();
  }

  // The program sees only this test's display, runtime directory and settings.
  Environment saverEnvironment() const { return desktop_->programEnvironment(*folder_); }

  // The tag names the two output files. Savers that run at the same time need different tags, or
  // errors() could not tell their messages apart.
  std::unique_ptr<ChildProcess> startSaver(const std::vector<std::string>& args, const std::string& tag = "saver") {
    const std::string binary = environmentOr("MARIVELLE_E2E_BINARY", MARIVELLE_E2E_DEFAULT_BINARY);
    return ChildProcess::start(binary, args, saverEnvironment(), (scratch_ / (tag + ".out")).string(),
                               (scratch_ / (tag + ".err")).string());
  }

  std::string errors(const std::string& tag = "saver") const { return readFile((scratch_ / (tag + ".err")).string()); }

  // After an orderly end the program under test has written its display group (the mode,
  // the folder, picture change and the colour key) to its store; the backend's probe keeps
  // no settings and is not asked.
  void expectDisplayGroupStored() const {
    if (environmentOr("MARIVELLE_E2E_STORES_SETTINGS", "0") != std::string("1")) return;
    marivelle::platform::SqliteRegistry store((scratch_ / "registry.db").string());
    for (const char* name : {"Image Directory", "Texture Change", "Texture Change Interval", "Overlay",
                             "Overlay Color Red", "Overlay Color Green", "Overlay Color Blue"}) {
      marivelle::platform::RegValue value;
      EXPECT_EQ(store.getValue(settings::kRegistryKeyPath, name, &value),
                marivelle::platform::kRegOk)
          << name << " was not stored at exit";
    }
  }

  // The popup is up and has drawn something that is not one flat colour.
  bool waitForScene(ChildProcess& saver) {
    const bool mapped = waitUntil([&] { return !display_->visibleWindowsOf(saver.pid()).empty(); }, kStartBound);
    if (!mapped) return false;
    return waitUntil(
        [&] {
          const auto shot = display_->screenshot();
          return shot && dominantShare(*shot, wholeScreen_) < 0.9;
        },
        kStartBound, 100ms);
  }

  // With MARIVELLE_E2E_SHOTS=<dir>, screenshots are kept there for a person to look at.
  void keep(const ScreenImage& shot, const std::string& name) const {
    const char* dir = std::getenv("MARIVELLE_E2E_SHOTS");
    if (dir == nullptr || *dir == '\0') return;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string file = std::string(test->test_suite_name()) + "." + test->name() + "." + name + ".png";
    // Names of parameterised tests contain slashes, which would be read as folders:
    // "Signals/SessionSignalE2e" becomes "Signals_SessionSignalE2e".
    for (char& c : file)
      if (c == '/') c = '_';
    // The result is ignored on purpose: a picture that cannot be saved must not fail the test.
    savePng(shot, (std::filesystem::path(dir) / file).string());
  }

  std::unique_ptr<ScratchFolder> folder_;
  std::filesystem::path scratch_;
  std::unique_ptr<TestDesktop> desktop_;
  VirtualDisplay* display_ = nullptr;
  Region wholeScreen_;
};

// The cases that matter on every desktop people have, not on the bare server alone.
class SaverOnDesktops : public SaverE2e, public ::testing::WithParamInterface<DesktopKind> {
 protected:
  DesktopKind desktopKind() const override { return GetParam(); }
};

// Every monitor shows the water moving, none the desktop or desktop mode's key colour,
// whatever manages the windows and however large the desktop draws its controls.
TEST_P(SaverOnDesktops, PopupShowsAnAnimatedSceneOnEveryMonitor) {
  auto saver = startSaver({"/s"});
  ASSERT_TRUE(saver);
  ASSERT_TRUE(waitForScene(*saver)) << errors();

  const auto first = display_->screenshot();
  std::this_thread::sleep_for(500ms);
  const auto second = display_->screenshot();
  ASSERT_TRUE(first && second);
  keep(*first, "first");
  keep(*second, "half-a-second-later");
  for (const Region& monitor : desktop_->monitors()) {
    SCOPED_TRACE("the monitor at " + std::to_string(monitor.x) + ", " + std::to_string(monitor.y));
    EXPECT_LT(dominantShare(*first, monitor), 0.9);
    EXPECT_GT(differingPixels(*first, *second, monitor), 100u) << "nothing moved in half a second";
    EXPECT_LT(shareOfColour(*second, monitor, kDefaultKeyColour), 0.001) << "the key colour shows";
  }
  // A panel of the desktop's is covered too, as by any screen saver.
  if (const std::optional<Region> panel = desktop_->panel()) {
    EXPECT_GT(differingPixels(*first, *second, *panel), 100u) << "the panel shows over the water";
  }
  EXPECT_TRUE(saver->running()) << errors();
}

INSTANTIATE_TEST_SUITE_P(Desktops, SaverOnDesktops, ::testing::ValuesIn(desktopsPeopleHave()),
                         [](const auto& info) { return desktopName(info.param); });

TEST_F(SaverE2e, EscapeEndsTheRunWithZeroWithinTwoSeconds) {
  auto saver = startSaver({"/s"});
  ASSERT_TRUE(saver);
  ASSERT_TRUE(waitForScene(*saver)) << errors();

  ASSERT_TRUE(display_->key("Escape"));
  // Tighter than kEndBound, because the promptness of Esc is itself under test.
  const auto status = saver->waitForExit(2s);
  ASSERT_TRUE(status) << "still running two seconds after Esc";
  EXPECT_EQ(status->code, 0) << "signal " << status->signal << "\n" << errors();
  // Only meaningful once the process has ended, since the group is expected in the store at exit.
  expectDisplayGroupStored();
}

TEST_F(SaverE2e, SecondInstanceExitsAtOnceWhileTheFirstRuns) {
  auto first = startSaver({"/s"}, "first");
  ASSERT_TRUE(first);
  // The second copy may start only when the first is known to be up; started together, either of
  // them could be the one that gives way.
  ASSERT_TRUE(waitForScene(*first)) << errors("first");

  auto second = startSaver({"/s"}, "second");
  ASSERT_TRUE(second);
  const auto status = second->waitForExit(kEndBound);
  ASSERT_TRUE(status) << "the second instance keeps running";
  EXPECT_EQ(status->code, 0) << errors("second");
  EXPECT_TRUE(first->running()) << "the first instance went away too\n" << errors("first");
}

TEST_F(SaverE2e, PKeyPausesTheWaterAndPressingItAgainResumes) {
  auto saver = startSaver({"/s"});
  ASSERT_TRUE(saver);
  ASSERT_TRUE(waitForScene(*saver)) << errors();

  ASSERT_TRUE(display_->key("p"));
  const auto paused = display_->waitForStill(200ms, kSettleBound);
  ASSERT_TRUE(paused) << "the screen never came to rest after P";
  std::this_thread::sleep_for(1s);
  const auto secondLater = display_->screenshot();
  ASSERT_TRUE(secondLater);
  keep(*paused, "paused");
  EXPECT_EQ(differingPixels(*paused, *secondLater), 0u) << "the paused screen changed within a second";

  ASSERT_TRUE(display_->key("p"));
  EXPECT_TRUE(waitUntil(
      [&] {
        const auto shot = display_->screenshot();
        return shot && differingPixels(*paused, *shot) > 100;
      },
      kSettleBound))
      << "the second P did not resume";
  EXPECT_TRUE(saver->running()) << errors();
}

class SessionSignalE2e : public SaverE2e, public ::testing::WithParamInterface<int> {};

TEST_P(SessionSignalE2e, EndsTheRunTheOrderlyWayWithZero) {
  auto saver = startSaver({"/s"});
  ASSERT_TRUE(saver);
  ASSERT_TRUE(waitForScene(*saver)) << errors();

  // Left to their default action these signals would kill the process. The test wants an ordinary
  // exit with 0, and the settings stored as after Esc.
  saver->sendSignal(GetParam());
  const auto status = saver->waitForExit(kEndBound);
  ASSERT_TRUE(status) << "still running after " << strsignal(GetParam());
  EXPECT_EQ(status->code, 0) << "ended by signal " << status->signal << "\n" << errors();
  expectDisplayGroupStored();
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionSignalE2e, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Test names may hold only letters, digits and underscores. The
                           // abbreviation comes without its prefix, so SIGTERM's case ends in
                           // "TERM".
                           return std::string(sigabbrev_np(info.param));
                         });

class PreviewE2e : public SaverE2e {
 protected:
  static constexpr Region kHost{40, 50, 320, 200};

  void SetUp() override {
    SaverE2e::SetUp();
    // A skip or a failed ASSERT in the base returns only from the base's SetUp. Without this test
    // the code below would go on and use a null display_.
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string out = (scratch_ / "host.out").string();
    host_ = ChildProcess::start(MARIVELLE_E2E_HOST_WINDOW,
                                {std::to_string(kHost.width), std::to_string(kHost.height), std::to_string(kHost.x),
                                 std::to_string(kHost.y)},
                                {{"DISPLAY", display_->name()}}, out);
    ASSERT_TRUE(host_);
    // The newline marks the id as complete; reading before it arrives could yield only the first
    // digits, and so the id of some other window.
    ASSERT_TRUE(waitUntil([&] { return readFile(out).find('\n') != std::string::npos; }, kStartBound));
    hostId_ = std::strtoul(readFile(out).c_str(), nullptr, 10);
    // strtoul gives 0 when it finds no number, so this also catches output that is not an id.
    ASSERT_NE(hostId_, 0u);
  }

  void TearDown() override {
    host_.reset();
    SaverE2e::TearDown();
  }

  // The host's area shows the saver's drawing: hardly a pixel of the host's own colour is
  // left and it is not one flat colour.
  ::testing::AssertionResult waitForDrawing(const Region& host) {
    double hostShare = 1, dominant = 1;
    std::optional<ScreenImage> last;
    const bool drawn = waitUntil(
        [&] {
          last = display_->screenshot();
          if (!last) return false;
          hostShare = shareOfColour(*last, host, kHostWindowColour);
          dominant = dominantShare(*last, host);
          return hostShare < 0.01 && dominant < 0.9;
        },
        kStartBound, 100ms);
    if (drawn) return ::testing::AssertionSuccess();
    if (last) keep(*last, "not-drawn");
    return ::testing::AssertionFailure() << "host colour covers " << hostShare << ", the commonest colour "
                                         << dominant << "\n" << errors();
  }

  // Gives nothing for no child as well as for several, so a caller that gets a geometry also knows
  // that the saver made just one window.
  std::optional<WindowGeometry> onlyChild() const {
    const std::vector<XWindow> children = display_->children(hostId_);
    if (children.size() != 1) return std::nullopt;
    return display_->geometry(children.front());
  }

  std::unique_ptr<ChildProcess> host_;
  XWindow hostId_ = 0;
};

TEST_F(PreviewE2e, DrawsIntoAHostOfAnotherSizeAndFollowsItsResize) {
  auto saver = startSaver({"/p", std::to_string(hostId_)});
  ASSERT_TRUE(saver);
  ASSERT_TRUE(waitForDrawing(kHost));

  const auto shot = display_->screenshot();
  ASSERT_TRUE(shot);
  keep(*shot, "preview");
  // Nothing of it lands outside the host: the rest of the screen is the black root.
  EXPECT_EQ(shareOfColour(*shot, {kHost.x + kHost.width, 0, kScreenWidth - kHost.x - kHost.width, kScreenHeight}, 0),
            1.0);
  // The strip below the host starts at y = 250, which is 50 + 200; the check above covers the one
  // to its right, from x = 360. Exactly 1.0 means that not one pixel there may differ from black.
  EXPECT_EQ(shareOfColour(*shot, {0, kHost.y + kHost.height, kScreenWidth, kScreenHeight - kHost.y - kHost.height}, 0),
            1.0);
  const auto child = onlyChild();
  ASSERT_TRUE(child) << "the host should hold exactly one window of ours";
  // The child is expected at 0,0, the host's own corner, although the host stands at 40,50 on the
  // screen.
  EXPECT_EQ(child->x, 0);
  EXPECT_EQ(child->y, 0);
  EXPECT_EQ(child->width, kHost.width);
  EXPECT_EQ(child->height, kHost.height);

  // The corner stays put and only the size grows, so the new area lies to the right of and below
  // what was already drawn.
  const Region grown{kHost.x, kHost.y, 480, 300};
  ASSERT_TRUE(display_->resize(hostId_, grown.width, grown.height));
  EXPECT_TRUE(waitUntil(
      [&] {
        const auto g = onlyChild();
        return g && g->width == grown.width && g->height == grown.height;
      },
      kSettleBound))
      << "the preview did not follow the host's new size";
  // The right size does not prove a full drawing. If only the old 320 by 200 were painted, 80000
  // of the 144000 pixels, about 56 percent, would still show the host's colour.
  EXPECT_TRUE(waitForDrawing(grown)) << "the grown host is not drawn all over";
  if (const auto after = display_->screenshot()) keep(*after, "grown");
  EXPECT_TRUE(saver->running()) << errors();
}

TEST_F(PreviewE2e, EndsWithZeroWhenItsHostGoes) {
  auto saver = startSaver({"/p", std::to_string(hostId_)});
  ASSERT_TRUE(saver);
  ASSERT_TRUE(waitForDrawing(kHost));

  host_.reset();  // killed: the server destroys its window, and ours inside it
  // Nobody sends the saver a key or a signal here, so losing its window has to be enough to end
  // it. TearDown resets host_ again, which does nothing on an empty pointer.
  const auto status = saver->waitForExit(kEndBound);
  ASSERT_TRUE(status) << "the preview outlived its host";
  EXPECT_EQ(status->code, 0) << "signal " << status->signal << "\n" << errors();
}

}  // namespace
}  // namespace marivelle::e2e
