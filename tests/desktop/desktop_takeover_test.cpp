// Taking over the desktop and giving it back, on the desktop and overlay in memory: the
// starts in either mode (window mode touches nothing), with and without a wallpaper, the
// HTML desktop, a preview, the switches between the modes (each taking the desktop over or
// giving it back), the record kept in the store from before the first change, and the
// record a run left behind.

#include "desktop/desktop_takeover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/saved_desktop.h"
#include "platform/memory/memory_desktop.h"
#include "platform/memory/memory_overlay.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_shell.h"
#include "platform/memory/memory_window_system.h"
#include "settings/settings_store.h"

namespace marivelle::desktop {
namespace {

using platform::DesktopColour;
using platform::MemoryDesktop;
using Outcome = DesktopTakeover::Outcome;
using Changes = std::vector<std::string>;

constexpr DesktopColour kBlue{10, 20, 200};
constexpr int kWidth = 64, kHeight = 48;

// Checks, at the first change of the desktop, that the store already holds the whole record.
class CheckedDesktop : public MemoryDesktop {
 public:
  // Must be the same store the takeover writes to, and must outlive this object, since only a
  // reference is kept.
  explicit CheckedDesktop(platform::RegistryStore& store) : store_(store) {}
  void setBackgroundColour(DesktopColour colour) override {
    // Checking before the base class acts is what proves the order: a record written after the
    // change would not be found yet.
    check();
    MemoryDesktop::setBackgroundColour(colour);
  }
  bool setWallpaper(std::string_view text) override {
    check();
    return MemoryDesktop::setWallpaper(text);
  }
  // Stays empty when the store held no complete record at that moment, so a test can tell a late
  // or partial record from a good one.
  std::optional<SavedDesktop> recordAtFirstChange;
  // Limits the check to one change; a test that wants the next takeover checked as well sets it
  // back to false.
  bool changed = false;

 private:
  void check() {
    if (changed) return;
    changed = true;
    recordAtFirstChange = loadSavedDesktop(store_, identity());
  }
  platform::RegistryStore& store_;
};

// The order of the members matters: the shell and overlay are built on the window system, the
// desktop on the registry, and the takeover, declared after the services it refers to, is
// destroyed before them.
struct Fixture {
  platform::MemoryWindowSystem windows{kWidth, kHeight};
  platform::MemoryShell shell{windows};
  platform::MemoryRegistry registry;
  CheckedDesktop desktop{registry};
  platform::MemoryOverlayDisplay display;
  OverlayPresenter overlay{windows, &display};
  std::unique_ptr<DesktopTakeover> takeover;
  settings::Settings settings;
  platform::WindowHandle window = 0;
  bool entered = false;

  Fixture() {
    desktop.setColour(kBlue);
    window = windows.createPopupWindow("w", {0, 0, kWidth, kHeight},
                                       [](const platform::Message&) { return 0; });
  }
  // Makes a takeover without starting it, as a test needs when it looks for an earlier run's
  // record first. A later start uses this same object.
  DesktopTakeover& make() {
    takeover = std::make_unique<DesktopTakeover>(
        DesktopServices{windows, registry, &shell, &desktop, nullptr}, overlay);
    return *takeover;
  }
  // The start's preparation; then, unless it ended the run, its initial mode, whose answer
  // goes to `entered`.
  Outcome start(bool desktopMode, bool preview = false) {
    settings.desktopMode = desktopMode;
    DesktopTakeover& t = takeover ? *takeover : make();
    const Outcome outcome = t.prepareDesktopMode(settings, preview, kWidth, kHeight, window);
    // After a failed overlay the program would end, so no mode is entered and `entered` keeps its
    // false.
    if (outcome != Outcome::OverlayFailed)
      entered = t.enterInitialMode(desktopMode, preview, window);
    return outcome;
  }
  // Needs a takeover, so start or make must come first; the same holds for end.
  bool switchTo(bool desktopMode, bool preview = false) {
    settings.desktopMode = desktopMode;
    return takeover->switchDisplayMode(desktopMode, preview, window);
  }
  void end(bool preview = false) { takeover->restoreDesktop(preview, window); }
  const std::vector<bool>& shown() const { return windows.window(window)->showCalls; }
  // Looks under this desktop's identity, so a record kept for another desktop does not count.
  bool recordKept() { return savedDesktopExists(registry, desktop.identity()); }
};

TEST(DesktopTakeover, AStartInDesktopModeTakesTheWallpaperAwayAndPaintsTheKey) {
  Fixture f;
  f.desktop.setWallpaperText("pebbles.png");
  f.settings.overlayRed = 3;
  f.settings.overlayGreen = 4;
  f.settings.overlayBlue = 5;
  ASSERT_EQ(f.start(true), Outcome::Ready);
  EXPECT_EQ(f.desktop.wallpaperText(), "");
  EXPECT_EQ(f.desktop.colour(), (DesktopColour{3, 4, 5}));
  // Setting up the fixture with setColour and setWallpaperText is not logged, so the list holds
  // just what the takeover did: first the wallpaper, then the colour.
  EXPECT_EQ(f.desktop.changes(), (Changes{"wallpaper ", "colour 3 4 5"}));
  // One call, and it hides: a start in desktop mode does not show the window even briefly.
  EXPECT_EQ(f.shown(), (std::vector<bool>{false}));
  EXPECT_TRUE(f.shell.iconShown());
  EXPECT_TRUE(f.takeover->trayIconPresent);
  EXPECT_TRUE(f.takeover->wallpaperRemoved);
  EXPECT_EQ(f.takeover->keyColour, (KeyColour{3, 4, 5}));
  // Red goes in the high byte and blue in the low one: 3, 4, 5 give 0x030405, or 197637.
  EXPECT_EQ(f.overlay.colourKey, 3u << 16 | 4u << 8 | 5u);

  // Kept before the first change, whole.
  ASSERT_TRUE(f.desktop.recordAtFirstChange);
  EXPECT_EQ(*f.desktop.recordAtFirstChange, (SavedDesktop{kBlue, false, true, "pebbles.png"}));

  f.end();
  EXPECT_EQ(f.desktop.wallpaperText(), "pebbles.png");
  EXPECT_EQ(f.desktop.colour(), kBlue);
  EXPECT_FALSE(f.shell.iconShown());
  EXPECT_FALSE(f.recordKept()) << "given back: nothing left for a later start";
  // The parent of the per-desktop records goes too once the last of them is cleared.
  EXPECT_EQ(f.registry.keyExists(std::string(settings::kRegistryKeyPath) + "\\Saved Desktop"),
            platform::kRegFileNotFound)
      << "nor the key that held it";
}

TEST(DesktopTakeover, WindowModeLeavesTheDesktopAloneAndEachSwitchTakesItOrGivesItBack) {
  Fixture f;
  f.desktop.setWallpaperText("pebbles.png");
  ASSERT_EQ(f.start(false), Outcome::Ready);
  EXPECT_TRUE(f.desktop.changes().empty()) << "window mode takes nothing, on no monitor";
  EXPECT_FALSE(f.recordKept()) << "nothing to give back after a crash";
  EXPECT_EQ(f.shown(), (std::vector<bool>{true}));
  EXPECT_FALSE(f.shell.iconShown());

  // Two rounds show that giving the desktop back leaves a state from which it can be taken over
  // again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    f.desktop.forgetChanges();
    ASSERT_TRUE(f.switchTo(true));
    EXPECT_EQ(f.desktop.changes(), (Changes{"wallpaper ", "colour 1 1 1"}));
    ASSERT_TRUE(f.desktop.recordAtFirstChange) << "kept before the first change";
    EXPECT_TRUE(f.recordKept());
    EXPECT_TRUE(f.shell.iconShown());
    EXPECT_FALSE(f.overlay.overlayFilled) << "filled at the next frame, even while paused";

    f.desktop.forgetChanges();
    ASSERT_TRUE(f.switchTo(false));
    EXPECT_EQ(f.desktop.changes(), (Changes{"wallpaper pebbles.png", "colour 10 20 200"}))
        << "all of it back as soon as window mode is in force";
    EXPECT_FALSE(f.recordKept());
    EXPECT_FALSE(f.shell.iconShown());
    // Makes the next round's first change load the record anew; otherwise that round would only
    // see the one from the round before.
    f.desktop.changed = false;
  }
  // The start, then a hide and a show for each of the two rounds.
  EXPECT_EQ(f.shown(), (std::vector<bool>{true, false, true, false, true}));

  f.desktop.forgetChanges();
  f.end();
  EXPECT_TRUE(f.desktop.changes().empty()) << "given back already";
}

TEST(DesktopTakeover, WithoutAWallpaperNothingIsTakenAwayOrPutBack) {
  // An empty wallpaper that was read and a setting that does not exist are treated alike: only the
  // colour is changed and later restored.
  for (const auto state :
       {platform::WallpaperSetting::State::Read, platform::WallpaperSetting::State::NoSetting}) {
    Fixture f;
    f.desktop.setWallpaperState(state);
    ASSERT_EQ(f.start(true), Outcome::Ready);
    EXPECT_FALSE(f.takeover->wallpaperRemoved);
    f.end();
    EXPECT_EQ(f.desktop.changes(), (Changes{"colour 1 1 1", "colour 10 20 200"}));
  }
}

TEST(DesktopTakeover, AWallpaperSettingThatCannotBeReadRefusesDesktopModeBeforeAnyChange) {
  for (const bool atTheStart : {true, false}) {
    SCOPED_TRACE(atTheStart ? "a start in desktop mode" : "a switch to desktop mode");
    Fixture f;
    f.desktop.setWallpaperState(platform::WallpaperSetting::State::Unreadable);
    ASSERT_EQ(f.start(atTheStart), Outcome::Ready);
    // Preparation answers Ready in both cases, because the setting is met only on entering desktop
    // mode. So the start in that mode is refused here, while the start in window mode succeeds and
    // its later switch is refused.
    EXPECT_EQ(f.entered, !atTheStart);
    if (!atTheStart) {
      EXPECT_FALSE(f.switchTo(true));
    }
    EXPECT_TRUE(f.desktop.changes().empty());
    EXPECT_FALSE(f.recordKept());
    EXPECT_FALSE(f.shell.iconShown());
    EXPECT_EQ(f.shown(), atTheStart ? std::vector<bool>{} : std::vector<bool>{true})
        << "the window stays as it was";
  }
}

TEST(DesktopTakeover, APreviewLeavesTheDesktopAloneButShowsTheIconOfAStoredDesktopMode) {
  Fixture f;
  f.desktop.setWallpaperText("pebbles.png");
  ASSERT_EQ(f.start(true, true), Outcome::Ready);
  // Counts the devices made, so zero shows that preparation did not even try to build an overlay.
  EXPECT_EQ(f.display.record().devices, 0) << "no overlay in a preview";
  EXPECT_EQ(f.shown(), (std::vector<bool>{true}));
  EXPECT_TRUE(f.shell.iconShown());
  // True does not mean that the mode changed: in a preview the switch reports success without
  // acting.
  EXPECT_TRUE(f.switchTo(false, true));
  EXPECT_TRUE(f.shell.iconShown()) << "the switch does nothing in a preview";
  f.end(true);
  EXPECT_TRUE(f.desktop.changes().empty());
  EXPECT_FALSE(f.shell.iconShown()) << "the icon goes at the end";
  EXPECT_FALSE(f.recordKept());
}

TEST(DesktopTakeover, TheHtmlDesktopIsSwitchedOffAndItsWallpaperTakenThroughIt) {
  Fixture f;
  f.desktop.setWallpaperText("classic.bmp");
  f.desktop.offerActiveDesktop(true, "html.jpg");
  ASSERT_EQ(f.start(true), Outcome::Ready);
  // The HTML desktop's wallpaper is cleared while that desktop is still on, and only then is it
  // switched off; giving back runs the other way round.
  EXPECT_EQ(f.desktop.changes(),
            (Changes{"active wallpaper ", "active apply all", "active options 0 0",
                     "active apply refresh", "colour 1 1 1"}));
  EXPECT_EQ(f.desktop.wallpaperText(), "classic.bmp") << "the classic one stays";
  f.desktop.forgetChanges();
  f.end();
  // Switched on first, then the wallpaper back.
  EXPECT_EQ(f.desktop.changes(),
            (Changes{"active options 1 1", "active apply refresh", "active wallpaper html.jpg",
                     "active apply all", "colour 10 20 200"}));
}

TEST(DesktopTakeover, NoOverlayEndsADesktopModeRunButNotAWindowModeOne) {
  {
    Fixture f;
    // The same lack of an overlay has two outcomes: with desktop mode wanted, a message box and
    // the end of the run; with window mode wanted, as below, a silent start without desktop mode.
    f.display.failAt(platform::MemoryOverlayDisplay::Step::Caps);
    f.desktop.setWallpaperText("pebbles.png");
    EXPECT_EQ(f.start(true), Outcome::OverlayFailed);
    ASSERT_EQ(f.windows.messageBoxes().size(), 1u);
    EXPECT_EQ(f.windows.messageBoxes()[0].caption, kOverlayFailedCaption);
    EXPECT_EQ(f.windows.messageBoxes()[0].text, std::string(kOverlayFailedText));
    EXPECT_EQ(f.windows.messageBoxes()[0].owner, f.window);
    EXPECT_TRUE(f.desktop.changes().empty()) << "nothing changed at that point";
  }
  {
    Fixture f;
    f.display.failAt(platform::MemoryOverlayDisplay::Step::Device);
    f.desktop.setWallpaperText("pebbles.png");
    EXPECT_EQ(f.start(false), Outcome::WindowModeOnly);
    EXPECT_TRUE(f.windows.messageBoxes().empty());
    EXPECT_FALSE(f.takeover->desktopModeAvailable());
    EXPECT_EQ(f.shown(), (std::vector<bool>{true}));
    f.end();
    EXPECT_TRUE(f.desktop.changes().empty()) << "the desktop untouched from start to end";
  }
}

TEST(DesktopTakeover, WhatAnEarlierRunLeftTakenOverIsGivenBackBeforeANewTakeover) {
  Fixture f;
  f.desktop.setWallpaperText("pebbles.png");
  ASSERT_EQ(f.start(true), Outcome::Ready);
  // The run ends without giving anything back (killed); a new one starts on the same desktop.
  f.takeover.reset();
  // The overlay belongs to the fixture and outlives the dropped takeover, so it is released by
  // hand before the next one uses it.
  f.overlay.release();
  f.make();
  ASSERT_TRUE(f.takeover->earlierRunLeftDesktop());
  f.desktop.forgetChanges();
  f.takeover->giveBackEarlierRun();
  EXPECT_FALSE(f.recordKept());
  ASSERT_EQ(f.start(true), Outcome::Ready);
  EXPECT_EQ(f.desktop.changes(),
            (Changes{"wallpaper pebbles.png", "colour 10 20 200", "wallpaper ", "colour 1 1 1"}))
      << "given back first, then taken over anew";
  // Had the new takeover come first, it would have found an empty wallpaper and the colour 1 1 1
  // and kept those as the user's own.
  EXPECT_EQ(f.takeover->savedWallpaper, "pebbles.png");
  EXPECT_EQ(f.takeover->savedDesktopColour, kBlue);
  f.end();
  EXPECT_EQ(f.desktop.wallpaperText(), "pebbles.png");
  EXPECT_EQ(f.desktop.colour(), kBlue);
  EXPECT_FALSE(f.recordKept());
}

TEST(DesktopTakeover, AnEarlierRunsRecordIsGivenBackEvenWhereDesktopModeCannotBeShown) {
  Fixture f;
  // Writes the record directly instead of running a takeover, since this test's overlay cannot be
  // made. With the key colour set below and no wallpaper, the desktop looks as a killed run leaves
  // it.
  ASSERT_TRUE(
      storeSavedDesktop(f.registry, f.desktop.identity(), {kBlue, false, true, "pebbles.png"}));
  f.desktop.setColour({1, 1, 1});
  f.display.failAt(platform::MemoryOverlayDisplay::Step::Device);
  // Giving back comes before the start, so it does not depend on whether the overlay works.
  f.make().giveBackEarlierRun();
  EXPECT_EQ(f.start(false), Outcome::WindowModeOnly);
  EXPECT_EQ(f.desktop.wallpaperText(), "pebbles.png");
  EXPECT_EQ(f.desktop.colour(), kBlue);
  EXPECT_FALSE(f.recordKept());
}

TEST(DesktopTakeover, ARecordOfAnotherDesktopOrCutShortIsNotGivenBackHere) {
  {
    Fixture f;
    ASSERT_TRUE(
        storeSavedDesktop(f.registry, "another display", {kBlue, false, true, "pebbles.png"}));
    EXPECT_FALSE(f.make().earlierRunLeftDesktop());
    f.takeover->giveBackEarlierRun();
    ASSERT_EQ(f.start(true), Outcome::Ready);
    EXPECT_EQ(f.desktop.changes(), (Changes{"colour 1 1 1"}));
    EXPECT_TRUE(savedDesktopExists(f.registry, "another display")) << "kept for a start there";
    f.end();
    // Clearing this desktop's record must leave the shared parent key in place while another
    // record is still under it.
    EXPECT_TRUE(savedDesktopExists(f.registry, "another display"))
        << "also after this desktop's was cleared";
  }
  {
    // Cut short before the flags were written: nothing had been changed yet.
    Fixture f;
    const std::string key = savedDesktopKey(f.desktop.identity());
    f.registry.createKey(key);
    // Differs from the desktop's blue, so restoring this colour by mistake would show up in the
    // changes.
    const std::uint8_t colour[3] = {9, 9, 9};
    f.registry.setValue(key, "Colour", platform::kRegBinary, colour);
    // A record counts as left behind as soon as its key exists, complete or not; whether it can be
    // used is decided when it is loaded.
    EXPECT_TRUE(f.make().earlierRunLeftDesktop());
    f.takeover->giveBackEarlierRun();
    EXPECT_TRUE(f.desktop.changes().empty());
    EXPECT_FALSE(f.recordKept()) << "cleared all the same";
    ASSERT_EQ(f.start(true), Outcome::Ready);
    EXPECT_EQ(f.desktop.changes(), (Changes{"colour 1 1 1"}));
    // Read from the desktop itself, not taken from the 9 9 9 of the partial record.
    EXPECT_EQ(f.takeover->savedDesktopColour, kBlue);
  }
}

TEST(DesktopTakeover, AWallpaperSetWhileTheProgramRanStays) {
  Fixture f;
  f.desktop.setWallpaperText("pebbles.png");
  ASSERT_EQ(f.start(true), Outcome::Ready);
  // Stands for the user choosing a wallpaper during the run. The one in place is then no longer
  // the empty one the takeover set, so the saved one must not overwrite it.
  f.desktop.setWallpaperText("chosen-meanwhile.png");
  f.end();
  EXPECT_EQ(f.desktop.wallpaperText(), "chosen-meanwhile.png");
  EXPECT_FALSE(f.recordKept());
}

TEST(DesktopTakeover, ARecordTheStoreCannotKeepDoesNotStopTheTakeover) {
  Fixture f;
  f.desktop.setWallpaperText("pebbles.png");
  // With no record in the store, giving back at the end has to rely on what the takeover itself
  // remembers; only a later run after a crash would lack it.
  f.registry.setWritesFail(true);
  ASSERT_EQ(f.start(true), Outcome::Ready);
  EXPECT_EQ(f.desktop.wallpaperText(), "");
  f.registry.setWritesFail(false);
  f.end();
  EXPECT_EQ(f.desktop.wallpaperText(), "pebbles.png");
  EXPECT_EQ(f.desktop.colour(), kBlue);
}

TEST(SavedDesktop, RefusesValuesOfTheWrongTypeOrSize) {
  platform::MemoryRegistry store;
  ASSERT_TRUE(storeSavedDesktop(store, "d", {kBlue, true, true, "w"}));
  // The intact record must load first, or the refusals below would prove nothing.
  EXPECT_EQ(loadSavedDesktop(store, "d"), (SavedDesktop{kBlue, true, true, "w"}));
  const std::string key = savedDesktopKey("d");
  const std::uint8_t two[1] = {2};
  // Serves twice: as binary data it is one byte too long for a colour, and as a DWORD its size
  // fits that type but the type is wrong.
  const std::uint8_t longColour[4] = {1, 2, 3, 4};
  // Has no closing zero byte, which a stored string must have to be accepted.
  const std::uint8_t unterminated[2] = {'a', 'b'};
  struct Damage {
    const char* name;
    platform::RegType type;
    // Only a view of the arrays above, so they have to live as long as the table.
    std::span<const std::uint8_t> data;
  };
  const Damage damages[] = {{"Wallpaper Removed", platform::kRegBinary, two},
                            {"Colour", platform::kRegBinary, longColour},
                            {"Colour", platform::kRegDword, longColour},
                            {"Wallpaper", platform::kRegSz, unterminated}};
  for (const Damage& d : damages) {
    // Writes the whole record again for each entry, so that exactly one value is damaged at a time
    // and the refusal can be put down to it.
    ASSERT_TRUE(storeSavedDesktop(store, "d", {kBlue, true, true, "w"}));
    store.setValue(key, d.name, d.type, d.data);
    EXPECT_FALSE(loadSavedDesktop(store, "d")) << d.name;
  }
  // Names that cannot be keys are made into ones.
  EXPECT_EQ(savedDesktopKey("a\\b\n"),
            std::string(settings::kRegistryKeyPath) + "\\Saved Desktop\\a_b_");
}

}  // namespace
}  // namespace marivelle::desktop
