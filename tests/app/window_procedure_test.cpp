// The application's window procedure on the in-memory system: the buttons' mouse messages
// and actions, the hot keys and the order in which messages are handled.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "app/ripple_app.h"
#include "settings/settings_store.h"
#include "tests/app/app_fixture.h"
#include "tests/platform/temp_dir.h"

namespace marivelle::app {
namespace {

using platform::testing::TempDir;
using testing::baselineThreads;
using testing::Scripted;
using testing::threadsSettledTo;

// Drives the whole program through scripted runs on an in-memory system. Each test registers
// callbacks for chosen steps, then calls run, which plays them while the application handles its
// messages, so what a callback posts can only show its effect at a later step. Afterwards the step
// count tells what ended the run, and the recorded show calls, the registry and the shell tell
// what it did. The window size fixed here also fixes where the buttons lie.
constexpr int kWidth = 400, kHeight = 120;

// A point inside a button, by its left edge as the application places it.
std::intptr_t onButton(int leftFromRight) { return platform::makePointParam(kWidth - leftFromRight + 60, kHeight - 20); }
// Distances from the window's right edge to each button's left edge. At width 400 those edges lie
// at 25, 150 and 275, so onButton gives x = 85, 210 and 335, each at y = 100.
constexpr int kOption = 375, kDesktopMode = 250, kExit = 125;

// Takes the window handle at the moment of the call, so it belongs in a step callback, once the
// run has made its window.
void mouse(Scripted& s, std::uint32_t message, std::intptr_t at) { s.platform.windows.postMessage({s.window(), message, 0, at}); }

TEST(WindowProcedure, TheExitButtonQuitsOnAReleaseOverItOnly) {
  struct Case {
    const char* what;
    std::intptr_t press, release;
    bool quits;
  };
  // Press and release vary separately: one pair on Exit quits, and each of the other three breaks
  // a single half of the click.
  const Case cases[] = {
      {"press and release on Exit", onButton(kExit), onButton(kExit), true},
      {"press on Exit, release over Option", onButton(kExit), onButton(kOption), false},
      {"press on Exit, release over the water", onButton(kExit), platform::makePointParam(20, 20), false},
      {"press over the water, release on Exit", platform::makePointParam(20, 20), onButton(kExit), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scripted s(kWidth, kHeight);
    s.at(5, [&] {
      mouse(s, platform::kWmMouseMove, c.press);
      mouse(s, platform::kWmLButtonDown, c.press);
      mouse(s, platform::kWmMouseMove, c.release);
      mouse(s, platform::kWmLButtonUp, c.release);
    });
    // The fallback for the cases that must not quit; without it their runs would have nothing to
    // end them.
    s.at(40, [&] { s.endSession(); });
    EXPECT_EQ(s.run("marivelle /s"), 0);
    // Both endings return 0, so only the step count tells them apart: a click at step 5 that quits
    // stops well before 40, otherwise the session's end stops the run.
    EXPECT_EQ(s.steps < 40, c.quits) << "ended at step " << s.steps;
  }
}

TEST(WindowProcedure, EscQuitsAndPreviewLeavesEverythingToTheFrame) {
  {
    Scripted s(kWidth, kHeight);
    s.at(5, [&] { s.pressEsc(); });
    EXPECT_EQ(s.run("marivelle /s"), 0);
    EXPECT_LT(s.steps, 10);
  }
  {
    // In a preview the buttons take nothing: a click on Exit or Esc does not end it.
    Scripted s(kWidth, kHeight);
    // The preview is given its host as a decimal window handle on the command line, so the foreign
    // window must exist before the run starts.
    const platform::WindowHandle host = s.platform.windows.addForeignWindow(kWidth, kHeight);
    s.at(5, [&] {
      mouse(s, platform::kWmLButtonDown, onButton(kExit));
      mouse(s, platform::kWmLButtonUp, onButton(kExit));
      s.pressEsc();
    });
    s.at(30, [&] { s.endSession(); });
    EXPECT_EQ(s.run("marivelle /p " + std::to_string(host)), 0);
    // Reaching step 30 shows that neither the click nor Esc at step 5 ended the run.
    EXPECT_GE(s.steps, 30);
  }
}

TEST(WindowProcedure, TheDesktopModeButtonHidesTheWindow) {
  Scripted s(kWidth, kHeight);
  s.at(5, [&] {
    mouse(s, platform::kWmLButtonDown, onButton(kDesktopMode));
    mouse(s, platform::kWmLButtonUp, onButton(kDesktopMode));
  });
  s.at(20, [&] { s.endSession(); });
  EXPECT_EQ(s.run("marivelle /s"), 0);
  // Shown once at the start and hidden by the switch; ending the session in desktop mode does not
  // show it again.
  EXPECT_EQ(s.platform.windows.window(s.window())->showCalls, (std::vector<bool>{true, false}));
  EXPECT_EQ(testing::storedValue(s.platform.registry, "Overlay"), (std::vector<std::uint8_t>{1}))
      << "the mode in force at exit is stored";
}

// The Exit button quits under the scene lock while a picture may be loading: the lock must
// be given back before the loader is waited for, whatever the loader is doing.
TEST(WindowProcedure, QuittingWithTheExitButtonWhileAPictureLoadsAlwaysFinishes) {
  TempDir folder;
  // The contents need not be real pictures, because the loader set below fills the image itself;
  // the files only give the folder something to choose from.
  for (const char* name : {"1.png", "2.png", "3.png"}) std::ofstream(folder.file(name)) << "x";
  // A fixed seed makes the same twenty pairs of delay and click step come up each time, so a
  // failing run number can be repeated.
  std::mt19937 random(17);
  // Counted before the first run, as the level to which the thread count must return after the
  // last.
  const int threadsBefore = baselineThreads();
  for (int run = 0; run < 20; ++run) {
    Scripted s(kWidth, kHeight);
    const std::uint8_t interval[4] = {0, 0, 0, 0};
    s.platform.registry.createKey(settings::kRegistryKeyPath);
    s.platform.registry.setValue(settings::kRegistryKeyPath, "Texture Change Interval",
                                 platform::kRegBinary, interval);
    RippleOptions options;
    options.pictureFolder = folder.path().string();
    const int delay = static_cast<int>(random() % 30);
    // Stands in for a slow load of 0 to 29 ms that looks at the cancel flag about every
    // millisecond. It still fills the image and reports success when cancelled, so quitting also
    // meets a load that completes late.
    options.loader = [delay](const pictures::PictureSource& source, pictures::PictureImage& target) {
      for (int ms = 0; ms < delay && !(source.cancel && source.cancel->load()); ++ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      for (int y = 0; y < target.height; ++y) std::fill(target.row(y), target.row(y) + 4 * target.width, 90);
      return true;
    };
    // A fade takes 255 frames; after it a load begins at once, again and again.
    const int at = 250 + static_cast<int>(random() % 300);
    s.at(at, [&] {
      mouse(s, platform::kWmMouseMove, onButton(kExit));
      mouse(s, platform::kWmLButtonDown, onButton(kExit));
      mouse(s, platform::kWmLButtonUp, onButton(kExit));
    });
    EXPECT_EQ(s.run("marivelle /s", std::move(options)), 0);
    // No session end is scheduled here, so the click alone must stop the run; a deadlock would
    // show as a test that does not return.
    EXPECT_LT(s.steps, at + 10) << "run " << run << ": the click at step " << at << " ended the run";
  }
  // A loader thread left behind by one of the twenty runs would keep the count above the baseline.
  EXPECT_EQ(threadsSettledTo(threadsBefore), threadsBefore);
}

// Copies the texts, so that a list can still be compared after its menu has closed.
std::vector<std::string> itemsOf(const platform::MemoryShell::Menu& menu) {
  std::vector<std::string> texts;
  for (const platform::MenuItem& item : menu.items) texts.push_back(item.text);
  return texts;
}

void clickDesktopMode(Scripted& s) {
  mouse(s, platform::kWmLButtonDown, onButton(kDesktopMode));
  mouse(s, platform::kWmLButtonUp, onButton(kDesktopMode));
}

TEST(WindowProcedure, TheTrayMenuFollowsThePauseAndItsExitEndsTheRun) {
  Scripted s(kWidth, kHeight);
  platform::MemoryShell& shell = s.platform.shell;
  std::vector<std::vector<std::string>> shown;
  s.at(5, [&] { clickDesktopMode(s); });
  s.at(10, [&] {
    EXPECT_TRUE(shell.iconShown()) << "desktop mode has its icon";
    shell.setCursorPosition({500, 350});
    shell.clickIconRight();
  });
  s.at(12, [&] {
    // A failed ASSERT leaves only this callback, not the test; the run goes on, and the session
    // end at step 60 still stops it.
    ASSERT_NE(shell.openMenu(), nullptr);
    shown.push_back(itemsOf(*shell.openMenu()));
    EXPECT_EQ(shell.openMenu()->at.x, 500);
    EXPECT_EQ(shell.openMenu()->owner, s.window());
    shell.chooseMenuItem(platform::kCommandPause);
  });
  s.at(14, [&] { shell.clickIconRight(); });
  s.at(16, [&] {
    ASSERT_NE(shell.openMenu(), nullptr);
    shown.push_back(itemsOf(*shell.openMenu()));
    shell.chooseMenuItem(platform::kCommandResume);
  });
  s.at(18, [&] { shell.clickIconRight(); });
  s.at(20, [&] {
    ASSERT_NE(shell.openMenu(), nullptr);
    shown.push_back(itemsOf(*shell.openMenu()));
    shell.chooseMenuItem(platform::kCommandMenuExit);
  });
  s.at(60, [&] { s.endSession(); });
  EXPECT_EQ(s.run("marivelle /s"), 0);
  EXPECT_LT(s.steps, 30) << "Exit ended the run";
  const std::vector<std::string> running = {"Pause", "Options", "Window Mode", "Exit"};
  const std::vector<std::string> paused = {"Resume", "Options", "Window Mode", "Exit"};
  // The third menu offers Pause again, which shows that Resume took effect and not merely that its
  // command was accepted.
  EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{running, paused, running}));
  EXPECT_FALSE(shell.iconShown()) << "the icon goes at the end";
}

TEST(WindowProcedure, ALeftPressOnTheTrayIconReturnsToWindowModeAtOnce) {
  Scripted s(kWidth, kHeight);
  platform::MemoryShell& shell = s.platform.shell;
  s.at(5, [&] { clickDesktopMode(s); });
  s.at(10, [&] { shell.pressIconLeft(); });
  s.at(20, [&] { s.endSession(); });
  EXPECT_EQ(s.run("marivelle /s"), 0);
  // The third call shows the window again without a menu command, and the stored mode below is 0
  // because window mode was in force at the end.
  EXPECT_EQ(s.platform.windows.window(s.window())->showCalls, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(shell.menus().empty()) << "no menu for a left press";
  EXPECT_EQ(testing::storedValue(s.platform.registry, "Overlay"), (std::vector<std::uint8_t>{0}));
}

TEST(WindowProcedure, WithoutAStatusAreaHostTheProgramStaysInWindowModeAndSaysSo) {
  Scripted s(kWidth, kHeight);
  std::ostringstream notices;
  s.platform.notices = &notices;
  s.platform.shell.setTrayHost(false);
  s.at(5, [&] { clickDesktopMode(s); });
  // A second try, possible because the refused switch left the window and its button in place; it
  // must not repeat the notice.
  s.at(8, [&] { clickDesktopMode(s); });
  s.at(12, [&] { s.pressEsc(); });
  EXPECT_EQ(s.run("marivelle /s"), 0);
  EXPECT_LT(s.steps, 20) << "Esc still reaches the window";
  EXPECT_EQ(s.platform.windows.window(s.window())->showCalls, (std::vector<bool>{true}));
  const std::string told = notices.str();
  EXPECT_NE(told.find("no status-area host"), std::string::npos) << told;
  // The first and the last occurrence are at the same position only when the text appears exactly
  // once.
  EXPECT_EQ(told.find("no status-area host"), told.rfind("no status-area host")) << "once";
}

}  // namespace
}  // namespace marivelle::app
