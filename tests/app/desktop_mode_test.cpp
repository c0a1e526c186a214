// Desktop mode of the whole application on the in-memory services: the water behind every
// window, the overlay filled once a frame (and once after a switch while paused), held still
// while nobody can see the desktop, lost surfaces, the desktop given back at the end, when
// window mode comes back and after a run that could not give it back (by every start, but
// never while that run lives), window mode leaving the desktop alone, displays that cannot
// show desktop mode, a status-area host missing or going away, and a second start.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "desktop/desktop_takeover.h"
#include "desktop/saved_desktop.h"
#include "platform/memory/memory_instance.h"
#include "settings/settings_store.h"
#include "tests/app/app_fixture.h"

namespace marivelle::app {
namespace {

using testing::Scripted;
using testing::storedValue;

// The size is small because whole overlay surfaces are copied and compared.
constexpr int kWidth = 160, kHeight = 120;
// Differs from both the fake desktop's black and the key colour 1 1 1, so a desktop given back
// cannot be mistaken for one left alone or still taken over.
constexpr platform::DesktopColour kBlue{10, 20, 200};

void storeDesktopMode(Scripted& s, bool on) {
  const std::uint8_t value[1] = {static_cast<std::uint8_t>(on ? 1 : 0)};
  s.platform.registry.createKey(settings::kRegistryKeyPath);
  s.platform.registry.setValue(settings::kRegistryKeyPath, "Overlay", platform::kRegBinary, value);
}

// The command is only posted and takes effect when the loop handles it, so the tests look at the
// result some steps later. It needs the application's window and is therefore called from within a
// step.
void command(Scripted& s, std::uint16_t id) {
  s.platform.windows.postMessage({s.window(), platform::kWmCommand, id, 0});
}

// Returns a copy, since later frames write to the surface again and an earlier picture must stay
// comparable. The size is pitch times height, so whole rows are taken with whatever padding they
// have. Without a front surface the result is empty.
std::vector<std::uint8_t> overlayBytes(const Scripted& s) {
  const platform::OverlayLock front = s.platform.overlay.front();
  if (front.bits == nullptr) return {};
  return {front.bits, front.bits + static_cast<std::ptrdiff_t>(front.pitch) * front.height};
}

// A running total, so the tests remember a value and compare later ones with it.
int updates(const Scripted& s) {
  return s.platform.overlay.record().updates;
}

// The desktop is checked three ways: taken over while running, moving between steps 10 and 30, and
// given back after the end.
TEST(DesktopMode, AStartInDesktopModeShowsTheWaterBehindEveryWindowAndGivesTheDesktopBack) {
  Scripted s(kWidth, kHeight);
  storeDesktopMode(s, true);
  s.platform.desktop.setColour(kBlue);
  s.platform.desktop.setWallpaperText("pebbles.png");
  std::vector<std::uint8_t> early, later;
  s.at(10, [&] {
    // A single false means that the window was hidden and not shown in this run so far.
    EXPECT_EQ(s.platform.windows.window(s.window())->showCalls, (std::vector<bool>{false}));
    EXPECT_TRUE(s.platform.shell.iconShown());
    EXPECT_EQ(s.platform.desktop.wallpaperText(), "");
    EXPECT_EQ(s.platform.desktop.colour(), (platform::DesktopColour{1, 1, 1}));
    EXPECT_TRUE(s.platform.overlay.showsOn(s.platform.desktop.colour()))
        << "the water where the desktop shows";
    EXPECT_EQ(s.platform.overlay.front().width, kWidth);
    early = overlayBytes(s);
  });
  s.at(30, [&] {
    // The 29 steps before this one could fill at most 29 times; 25 leaves a little room for the
    // start.
    EXPECT_GE(updates(s), 25) << "filled and shown at every frame";
    later = overlayBytes(s);
    s.endSession();
  });
  EXPECT_EQ(s.run("marivelle /s"), 0);
  EXPECT_NE(early, later) << "the water moves";
  EXPECT_EQ(s.platform.desktop.wallpaperText(), "pebbles.png");
  EXPECT_EQ(s.platform.desktop.colour(), kBlue);
  EXPECT_FALSE(s.platform.shell.iconShown());
  EXPECT_FALSE(s.platform.overlay.overlayExists()) << "released with the device objects";
  // The record must go once the desktop is given back, or the next start would restore it a second
  // time.
  EXPECT_FALSE(desktop::savedDesktopExists(s.platform.registry, s.platform.desktop.identity()));
  EXPECT_EQ(storedValue(s.platform.registry, "Overlay"), (std::vector<std::uint8_t>{1}));
}

// Pause comes at step 5, window mode at 15 and desktop mode again at 18. The count must stay at
// paused until the second switch, rise by exactly one, and then stay there through step 26.
TEST(DesktopMode, PausedTheOverlayIsFilledOnceAfterEachSwitchIntoDesktopMode) {
  Scripted s(kWidth, kHeight);
  storeDesktopMode(s, true);
  int paused = 0;
  std::vector<std::uint8_t> frozen;
  s.at(5, [&] { command(s, platform::kCommandPause); });
  // Five steps after the command, so the pause has taken hold before the count and the picture are
  // noted.
  s.at(10, [&] {
    paused = updates(s);
    frozen = overlayBytes(s);
  });
  s.at(15, [&] {
    EXPECT_EQ(updates(s), paused) << "not filled while paused";
    command(s, platform::kCommandWindowMode);
  });
  s.at(18, [&] {
    EXPECT_EQ(s.platform.windows.window(s.window())->showCalls, (std::vector<bool>{false, true}));
    EXPECT_EQ(updates(s), paused) << "window mode fills no overlay";
    // The colour comes back with the switch itself and does not wait for the end of the run.
    EXPECT_EQ(s.platform.desktop.colour(), (platform::DesktopColour{0, 0, 0}))
        << "the desktop's own colour back";
    command(s, platform::kCommandWindowMode);
  });
  s.at(22, [&] {
    EXPECT_EQ(updates(s), paused + 1) << "filled once more";
    EXPECT_EQ(overlayBytes(s), frozen) << "with the picture that stood still";
  });
  s.at(26, [&] {
    EXPECT_EQ(updates(s), paused + 1);
    s.endSession();
  });
  EXPECT_EQ(s.run("marivelle /s"), 0);
  EXPECT_GT(paused, 0);
}

// Holding still is not the same as pausing: nobody sends a command, and the water must go on by
// itself once the desktop is seen.
TEST(DesktopMode, WhileNobodyCanSeeTheDesktopTheWaterHoldsStill) {
  Scripted s(kWidth, kHeight);
  storeDesktopMode(s, true);
  int covered = 0;
  std::vector<std::uint8_t> still;
  s.at(10, [&] { s.platform.overlay.setDesktopSeen(false); });
  // The reference is taken two steps after the desktop went out of sight, so a last frame cannot
  // upset it.
  s.at(12, [&] {
    covered = updates(s);
    still = overlayBytes(s);
  });
  s.at(40, [&] {
    EXPECT_EQ(updates(s), covered) << "nothing converted or shown";
    EXPECT_EQ(overlayBytes(s), still);
    // The status-area icon still answers.
    s.platform.shell.clickIconRight();
  });
  s.at(42, [&] {
    EXPECT_NE(s.platform.shell.openMenu(), nullptr);
    s.platform.shell.dismissMenu();
    s.platform.overlay.setDesktopSeen(true);
  });
  s.at(50, [&] {
    // Eight steps lie between 42 and 50; asking for more than five leaves room for the frames in
    // which the water starts again.
    EXPECT_GT(updates(s), covered + 5) << "going on as soon as the desktop shows";
    EXPECT_NE(overlayBytes(s), still);
    s.endSession();
  });
  EXPECT_EQ(s.run("marivelle /s"), 0);
}

// At 10 ms a step the lines fall at steps 100, 200 and 300. The desktop is hidden from step 150,
// so the third second is wholly unseen and must count 0. The second one is half seen and is left
// unchecked.
TEST(DesktopMode, MarivelleDebugCountsTheOverlaysShownAsFrames) {
  Scripted s(kWidth, kHeight);
  storeDesktopMode(s, true);
  std::ostringstream out;
  s.platform.diagnostics = &out;
  s.at(150, [&] { s.platform.overlay.setDesktopSeen(false); });
  s.at(350, [&] { s.endSession(); });  // 3.5 s of the fake clock
  EXPECT_EQ(s.run("marivelle /s"), 0);
  std::vector<int> frames;
  std::istringstream lines(out.str());
  // Takes the number after the first colon and blank: from "marivelle: 100 frames, " the rest
  // begins at "100", and stoi stops at the next blank.
  for (std::string line; std::getline(lines, line);)
    if (line.find(" frames, ") != std::string::npos)
      frames.push_back(std::stoi(line.substr(line.find(": ") + 2)));
  ASSERT_EQ(frames.size(), 3u) << out.str();
  EXPECT_GE(frames[0], 99) << "a frame shown at every step of the first second";
  EXPECT_EQ(frames[2], 0) << "none while nobody can see the desktop";
}

// The surface is lost before the frame of step 10, which only restores it. The frame of step 11
// fills it, so step 12 sees before + 1. By step 14 a running application has filled it three
// times, a paused one still once.
TEST(DesktopMode, ALostSurfaceIsRestoredAndFilledTheFrameAfterEvenWhilePaused) {
  for (const bool pausedFirst : {false, true}) {
    Scripted s(kWidth, kHeight);
    storeDesktopMode(s, true);
    int before = 0;
    // Paused well before the loss, so the one later update can come only from the restore.
    if (pausedFirst) s.at(5, [&] { command(s, platform::kCommandPause); });
    s.at(10, [&] {
      before = updates(s);
      s.platform.overlay.losePrimarySurface();
    });
    s.at(11, [&] {
      EXPECT_EQ(s.platform.overlay.record().primaryRestores, 1);
      EXPECT_EQ(updates(s), before) << "the frame of the restore shows nothing new";
    });
    s.at(12, [&] { EXPECT_EQ(updates(s), before + 1) << (pausedFirst ? "paused" : "running"); });
    s.at(14, [&] {
      EXPECT_EQ(updates(s), pausedFirst ? before + 1 : before + 3);
      s.endSession();
    });
    EXPECT_EQ(s.run("marivelle /s"), 0);
  }
}

TEST(DesktopMode, WhereNoOverlayCanBeHadADesktopModeRunEndsWithItsMessage) {
  Scripted s(kWidth, kHeight);
  storeDesktopMode(s, true);
  s.platform.desktop.setWallpaperText("pebbles.png");
  s.platform.overlay.failAt(platform::MemoryOverlayDisplay::Step::Device);
  EXPECT_EQ(s.run("marivelle /s"), 0);
  EXPECT_LT(s.steps, 5);
  ASSERT_EQ(s.platform.windows.messageBoxes().size(), 1u);
  EXPECT_EQ(s.platform.windows.messageBoxes()[0].caption, desktop::kOverlayFailedCaption);
  EXPECT_TRUE(s.platform.desktop.changes().empty());
  EXPECT_EQ(s.presents, 0);
}

// Nothing is stored beforehand, so the run starts in window mode. It asks for desktop mode twice
// to show that the refusal is told only the first time.
TEST(DesktopMode, WhereNoOverlayCanBeHadAWindowModeRunGoesOnAndRefusesDesktopMode) {
  Scripted s(kWidth, kHeight);
  std::ostringstream notices;
  s.platform.notices = &notices;
  s.platform.desktop.setWallpaperText("pebbles.png");
  s.platform.overlay.failAt(platform::MemoryOverlayDisplay::Step::Device);
  s.at(5, [&] { command(s, platform::kCommandWindowMode); });
  s.at(8, [&] { command(s, platform::kCommandWindowMode); });
  s.at(12, [&] { s.pressEsc(); });
  EXPECT_EQ(s.run("marivelle /s"), 0);
  EXPECT_GT(s.presents, 5) << "the window's water";
  // The window was not hidden for the refused switches, and the water in it goes on.
  EXPECT_EQ(s.platform.windows.window(s.window())->showCalls, (std::vector<bool>{true}));
  EXPECT_FALSE(s.platform.shell.iconShown());
  EXPECT_TRUE(s.platform.desktop.changes().empty());
  const std::string told = notices.str();
  EXPECT_NE(told.find("desktop mode cannot be shown on this display"), std::string::npos) << told;
  // The first and the last place of the words are the same only if they occur once.
  EXPECT_EQ(told.find("cannot be shown"), told.rfind("cannot be shown")) << "once";
  EXPECT_EQ(storedValue(s.platform.registry, "Overlay"), (std::vector<std::uint8_t>{0}));
}

// --window and --desktop name the mode of one run: the next start begins where the user
// left off, not where a screen locker's command or an autostart entry put this run.
TEST(DesktopMode, AModeNamedForTheRunIsNotStoredUnlessTheUserSwitches) {
  const struct {
    const char* what;
    bool stored;
    bool runsDesktop;
    int switches;  // Window Mode commands, as the status-area menu and the button give them
    bool storedAfter;
  } cases[] = {
      {"window over a stored desktop mode", true, false, 0, true},
      {"desktop over a stored window mode", false, true, 0, false},
      {"window, switched to desktop and back", true, false, 2, false},
      {"desktop, switched to window and back", false, true, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scripted s(kWidth, kHeight);
    storeDesktopMode(s, c.stored);
    for (int i = 0; i < c.switches; ++i)
      s.at(10 + 4 * i, [&] { command(s, platform::kCommandWindowMode); });
    s.at(8, [&] {
      EXPECT_EQ(s.platform.windows.isWindowVisible(s.window()), !c.runsDesktop);
      EXPECT_EQ(s.platform.shell.iconShown(), c.runsDesktop);
    });
    s.at(30, [&] {
      EXPECT_EQ(s.platform.windows.isWindowVisible(s.window()), !c.runsDesktop) << "back";
      s.endSession();
    });
    RippleOptions options;
    options.desktopMode = c.runsDesktop;
    EXPECT_EQ(s.run("marivelle /s", std::move(options)), 0);
    EXPECT_EQ(storedValue(s.platform.registry, "Overlay"),
              (std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.storedAfter)}));
  }
}

// Desktop mode named for the run that could not be left again, or not shown at all, would
// strand the user or end the run: the run goes on in window mode instead, says why in one
// line, and keeps what the store holds.
TEST(DesktopMode, ADesktopModeThatCannotBeShownOrLeftRunsWindowModeAndSaysWhy) {
  const struct {
    const char* what;
    bool named;  // --desktop; else the stored desktop mode
    bool stored;
    bool overlay;
    bool trayHost;
    const char* said;
  } cases[] = {
      {"--desktop where no overlay can be had", true, false, false, true,
       "desktop mode cannot be shown on this display: it needs an X session"},
      {"--desktop without a status-area host", true, false, true, false,
       "no status-area host is running; staying in window mode"},
      {"--desktop over a stored desktop mode without a status-area host", true, true, true, false,
       "no status-area host is running; staying in window mode"},
      {"the stored desktop mode without a status-area host", false, true, true, false,
       "no status-area host is running; staying in window mode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scripted s(kWidth, kHeight);
    storeDesktopMode(s, c.stored);
    std::ostringstream notices;
    s.platform.notices = &notices;
    s.platform.shell.setTrayHost(c.trayHost);
    if (!c.overlay) s.platform.overlay.failAt(platform::MemoryOverlayDisplay::Step::Device);
    s.platform.desktop.setWallpaperText("pebbles.png");
    s.at(20, [&] { s.pressEsc(); });
    RippleOptions options;
    if (c.named) options.desktopMode = true;
    EXPECT_EQ(s.run("marivelle /s", std::move(options)), 0);
    EXPECT_TRUE(s.platform.windows.messageBoxes().empty());
    EXPECT_TRUE(s.platform.desktop.changes().empty()) << "the desktop as it was";
    EXPECT_GT(s.presents, 5) << "the window's water";
    EXPECT_EQ(s.platform.windows.window(s.window())->showCalls, (std::vector<bool>{true}));
    EXPECT_FALSE(s.platform.shell.iconShown());
    const std::string told = notices.str();
    EXPECT_NE(told.find(c.said), std::string::npos) << told;
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_EQ(storedValue(s.platform.registry, "Overlay"),
              (std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.stored)}));
  }
}

// What a killed run left (the key colour on the desktop, its wallpaper gone, the record) is
// given back by the next start of any mode, first; but not while another run lives, whose
// record it is.
TEST(DesktopMode, EveryStartGivesADeadRunsDesktopBackFirstButNeverALiveRuns) {
  const struct {
    const char* what;
    const char* line;  // "HOST" becomes a foreign window's id
    bool desktopMode;
    bool anotherRunLives;
    std::vector<std::string> changes;  // of the desktop, up to the first steps
  } cases[] = {
      {"window mode", "marivelle /s", false, false, {"wallpaper pebbles.png", "colour 10 20 200"}},
      {"desktop mode, taken over anew",
       "marivelle /s",
       true,
       false,
       {"wallpaper pebbles.png", "colour 10 20 200", "wallpaper ", "colour 1 1 1"}},
      {"the options", "marivelle /c", false, false, {"wallpaper pebbles.png", "colour 10 20 200"}},
      {"a preview",
       "marivelle /p HOST",
       false,
       false,
       {"wallpaper pebbles.png", "colour 10 20 200"}},
      {"a preview beside a live run", "marivelle /p HOST", false, true, {}},
      {"the options beside a live run", "marivelle /c", false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scripted s(kWidth, kHeight);
    storeDesktopMode(s, c.desktopMode);
    ASSERT_TRUE(desktop::storeSavedDesktop(s.platform.registry, s.platform.desktop.identity(),
                                           {kBlue, false, true, "pebbles.png"}));
    s.platform.desktop.setColour({1, 1, 1});
    std::unique_ptr<platform::InstanceMarker> live;
    if (c.anotherRunLives) live = platform::acquireMemoryInstanceMarker(frame::kInstanceEventName);
    std::string line = c.line;
    if (const std::size_t at = line.find("HOST"); at != std::string::npos)
      line.replace(at, 4, std::to_string(s.platform.windows.addForeignWindow(200, 150)));
    std::vector<std::string> early;
    s.at(3, [&] {
      early = s.platform.desktop.changes();
      s.endSession();
    });
    // What the desktop shows by the time the options sheet opens (then cancelled).
    s.platform.dialogs.setModalUser(
        [&](platform::SheetHandle) { early = s.platform.desktop.changes(); });
    EXPECT_EQ(s.run(line), 0);
    EXPECT_EQ(early, c.changes);
    EXPECT_EQ(desktop::savedDesktopExists(s.platform.registry, s.platform.desktop.identity()),
              c.anotherRunLives)
        << "a live run's record stays";
    if (!c.anotherRunLives) {
      EXPECT_EQ(s.platform.desktop.wallpaperText(), "pebbles.png");
      EXPECT_EQ(s.platform.desktop.colour(), kBlue);
    }
  }
}

// Window mode leaves the desktop as the user has it: no wallpaper taken, no colour painted
// on any monitor, no record a kill could leave; the switches take it and give it back.
TEST(DesktopMode, WindowModeLeavesTheDesktopAloneAndEachSwitchTakesItOrGivesItBack) {
  Scripted s(kWidth, kHeight);
  s.platform.desktop.setColour(kBlue);
  s.platform.desktop.setWallpaperText("pebbles.png");
  const auto recordKept = [&] {
    return desktop::savedDesktopExists(s.platform.registry, s.platform.desktop.identity());
  };
  s.at(10, [&] {
    EXPECT_TRUE(s.platform.desktop.changes().empty());
    EXPECT_FALSE(recordKept());
    command(s, platform::kCommandWindowMode);
  });
  s.at(14, [&] {
    EXPECT_EQ(s.platform.desktop.wallpaperText(), "");
    EXPECT_TRUE(recordKept());
    EXPECT_TRUE(s.platform.overlay.showsOn(s.platform.desktop.colour()));
    command(s, platform::kCommandWindowMode);
  });
  s.at(18, [&] {
    EXPECT_EQ(s.platform.desktop.wallpaperText(), "pebbles.png") << "back with window mode";
    EXPECT_EQ(s.platform.desktop.colour(), kBlue);
    EXPECT_FALSE(recordKept());
    s.platform.desktop.forgetChanges();
    s.pressEsc();
  });
  EXPECT_EQ(s.run("marivelle /s"), 0);
  EXPECT_TRUE(s.platform.desktop.changes().empty()) << "nothing left to give back at the end";
  EXPECT_EQ(storedValue(s.platform.registry, "Overlay"), (std::vector<std::uint8_t>{0}));
}

// The panel goes while the window is hidden: with no icon to bring it back, the window
// comes back by itself, within two seconds, and says why; the desktop mode the user chose
// stays stored for the next start.
TEST(DesktopMode, WhenTheStatusAreaHostGoesAwayTheWindowComesBack) {
  Scripted s(kWidth, kHeight);
  storeDesktopMode(s, true);
  std::ostringstream notices;
  s.platform.notices = &notices;
  s.platform.desktop.setColour(kBlue);
  s.platform.desktop.setWallpaperText("pebbles.png");
  s.at(20, [&] {
    ASSERT_TRUE(s.platform.shell.iconShown());
    s.platform.shell.setTrayHost(false);
  });
  int cameBack = 0;
  for (int step = 21; step < 21 + 250; ++step)
    s.at(step, [&, step] {
      if (cameBack == 0 && s.platform.windows.isWindowVisible(s.window())) cameBack = step;
    });
  s.at(300, [&] { s.pressEsc(); });
  EXPECT_EQ(s.run("marivelle /s"), 0);
  ASSERT_GT(cameBack, 0) << "the window never came back";
  EXPECT_LE((cameBack - 20) * 10, 2000) << "milliseconds after the host went";
  EXPECT_FALSE(s.platform.shell.iconShown());
  EXPECT_EQ(s.platform.desktop.wallpaperText(), "pebbles.png");
  EXPECT_EQ(s.platform.desktop.colour(), kBlue);
  EXPECT_GT(s.presents, 5) << "the window's water";
  EXPECT_EQ(notices.str(),
            "marivelle: the status-area host is gone, and desktop mode is left through its icon; "
            "back in window mode\n");
  EXPECT_EQ(storedValue(s.platform.registry, "Overlay"), (std::vector<std::uint8_t>{1}));
}

// A second start while the program runs brings it forward: the window raised in window mode
// (with an open options sheet over it), back from desktop mode (its desktop given back) in
// desktop mode.
TEST(DesktopMode, ASecondStartBringsTheRunningOneToTheFront) {
  const struct {
    const char* what;
    bool desktopMode;
    bool sheetOpen;
  } cases[] = {{"in window mode", false, false},
               {"in desktop mode", true, false},
               {"with the options open", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool desktopMode = c.desktopMode;
    Scripted s(kWidth, kHeight);
    storeDesktopMode(s, desktopMode);
    s.platform.desktop.setColour(kBlue);
    std::ostringstream told;
    std::size_t showsBefore = 0;
    if (c.sheetOpen)
      s.at(5, [&] {
        s.platform.windows.postMessage({s.window(), platform::kWmKeyDown, platform::kVkF1, 0});
      });
    s.at(10, [&] {
      showsBefore = s.platform.windows.window(s.window())->showCalls.size();
      Scripted second(kWidth, kHeight);
      second.platform.displayName = ":5";
      second.platform.notices = &told;
      EXPECT_EQ(second.run("marivelle /s"), 0);
      EXPECT_TRUE(second.platform.windows.createdWindows().empty());
    });
    s.at(15, [&] {
      const std::vector<bool>& shows = s.platform.windows.window(s.window())->showCalls;
      EXPECT_GT(shows.size(), showsBefore);
      EXPECT_TRUE(shows.back()) << "shown and raised";
      EXPECT_TRUE(s.platform.windows.isWindowVisible(s.window()));
      EXPECT_FALSE(s.platform.shell.iconShown());
      EXPECT_EQ(s.platform.desktop.colour(), kBlue) << "window mode's desktop";
      if (c.sheetOpen) {
        const platform::MemoryDialogs::SheetState* sheet =
            s.platform.dialogs.sheet(s.platform.dialogs.lastSheet());
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->frontRequests, 1) << "the sheet over its window";
        s.endSession();
      } else {
        s.pressEsc();
      }
    });
    EXPECT_EQ(s.run("marivelle /s"), 0);
    EXPECT_EQ(told.str(),
              "marivelle: Marivelle is already running on display :5; bringing it to the front\n");
  }
}

// The stored mode asks for the overlay, but a preview must not even try to get one: the list of
// attempts stays empty. The icon shows during the run and is gone after it.
TEST(DesktopMode, APreviewOfDesktopModeLeavesTheDesktopAloneAndShowsTheIcon) {
  Scripted s(kWidth, kHeight);
  storeDesktopMode(s, true);
  s.platform.desktop.setWallpaperText("pebbles.png");
  const platform::WindowHandle host = s.platform.windows.addForeignWindow(200, 150);
  s.at(30, [&] {
    EXPECT_TRUE(s.platform.shell.iconShown());
    s.endSession();
  });
  EXPECT_EQ(s.run("marivelle /p " + std::to_string(host)), 0);
  EXPECT_GT(s.presents, 10) << "a preview draws into its host in either mode";
  EXPECT_TRUE(s.platform.overlay.record().attempts.empty());
  EXPECT_EQ(updates(s), 0);
  EXPECT_TRUE(s.platform.desktop.changes().empty());
  EXPECT_FALSE(s.platform.shell.iconShown());
}

}  // namespace
}  // namespace marivelle::app
