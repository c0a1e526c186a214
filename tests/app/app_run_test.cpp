// Whole runs of the application on the in-memory services, from start-up to the end.

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "app/ripple_app.h"
#include "frame/saver_frame.h"
#include "platform/memory/memory_instance.h"
#include "settings/settings_store.h"
#include "tests/app/app_fixture.h"

namespace marivelle::app {
namespace {

using testing::baselineThreads;
using testing::Scripted;
using testing::storedValue;
using testing::threadCount;
using testing::threadsSettledTo;

// Esc is posted in step 20 before that step renders, and the frame is still presented, hence 20
// presents and not 19.
TEST(AppRunTestMode, EscEndsTheRunTheOrderlyWay) {
  Scripted s(320, 240);
  const std::uint8_t interval[4] = {7, 0, 0, 0};
  s.platform.registry.createKey(settings::kRegistryKeyPath);
  s.platform.registry.setValue(settings::kRegistryKeyPath, "Texture Change Interval",
                               platform::kRegBinary, interval);
  // Taken before the run starts, so that everything above it later belongs to the application.
  const int threadsBefore = baselineThreads();
  int threadsRunning = 0;
  s.at(20, [&] {
    threadsRunning = threadCount();
    s.pressEsc();
  });

  EXPECT_EQ(s.run("marivelle /s"), 0);

  // The workers beside the frame thread (which takes a share itself), and a picture
  // loader at most.
  const int workers = water::WorkerPool::defaultThreadCount() - 1;
  // With a default of 4 threads, for example, 3 workers are expected, and the count may be 3 or 4
  // above the baseline, the fourth being a picture still loading.
  EXPECT_GE(threadsRunning, threadsBefore + workers) << "the workers ran";
  EXPECT_LE(threadsRunning, threadsBefore + workers + 1) << "no more than the passes use";
  EXPECT_EQ(threadsSettledTo(threadsBefore), threadsBefore) << "no thread is left";
  EXPECT_EQ(s.presents, 20);
  EXPECT_EQ(s.lastWidth, 320);
  EXPECT_EQ(s.lastHeight, 240);
  // Shown exactly once and not hidden again. The 20 steps take only 0.2 s of the fake clock, well
  // inside the two seconds in which the pointer stays visible.
  EXPECT_EQ(s.platform.windows.window(s.window())->showCalls, std::vector<bool>{true});
  // The buttons show for two seconds after the start, and the pointer with them.
  EXPECT_EQ(s.platform.windows.cursor(), platform::CursorShape::Arrow);
  EXPECT_TRUE(s.platform.windows.messageBoxes().empty());
  EXPECT_TRUE(s.platform.windows.quitDelivered());
  EXPECT_FALSE(platform::memoryInstanceMarkerHeld(frame::kInstanceEventName));

  // The display group went back to the store at the end, the water group did not.
  EXPECT_EQ(storedValue(s.platform.registry, "Texture Change Interval"),
            (std::vector<std::uint8_t>{7, 0, 0, 0}));
  // The 7 above would be there even if nothing had been written. This value was not in the store
  // before the run, so finding it proves the write, just as the missing wave value below proves
  // that its group was left out.
  EXPECT_EQ(storedValue(s.platform.registry, "Overlay"), (std::vector<std::uint8_t>{0}));
  EXPECT_EQ(storedValue(s.platform.registry, "Image Directory")->size(),
            settings::kPictureFolderSize);
  EXPECT_FALSE(storedValue(s.platform.registry, "Wave Number"));

  // Water over a picture, not a cleared screen.
  const platform::PresentedFrame last = s.presenter().lastFrame();
  // Every seventh pixel both ways gives 46 x 35 = 1610 samples. The mask drops the top byte, so
  // only the colour counts; a cleared screen would yield a single one.
  std::set<std::uint32_t> colours;
  for (int y = 0; y < last.height; y += 7)
    for (int x = 0; x < last.width; x += 7) colours.insert(s.presenter().pixel(x, y) & 0xFFFFFF);
  EXPECT_GT(colours.size(), 20u);
}

TEST(AppRunPreview, OnlyTheSessionsEndEndsAPreview) {
  // The host is much smaller than the 1024 x 768 screen, so the size of the last frame tells
  // whether the preview was drawn for its host.
  Scripted s(1024, 768);
  const platform::WindowHandle host = s.platform.windows.addForeignWindow(200, 150);
  const int threadsBefore = baselineThreads();
  int presentsAtEsc = 0;
  // Both messages go out in step 10. Had either ended the run, the frames up to step 25 would be
  // missing and the count below would fall short.
  s.at(10, [&] {
    presentsAtEsc = s.presents;
    s.pressEsc();
    s.platform.windows.postMessage(
        {s.window(), platform::kWmPowerBroadcast, platform::kPbtApmSuspend, 0});
  });
  s.at(25, [&] { s.endSession(); });

  EXPECT_EQ(s.run("marivelle /p " + std::to_string(host)), 0);

  EXPECT_GT(s.presents, presentsAtEsc + 10) << "Esc and a suspend leave a preview running";
  // The fixture ends any run at kGiveUp, and such a run could return 0 as well. Fewer steps show
  // that the message of step 25 did it.
  EXPECT_LT(s.steps, Scripted::kGiveUp);
  EXPECT_EQ(s.lastWidth, 200);
  EXPECT_EQ(s.lastHeight, 150);
  EXPECT_EQ(threadsSettledTo(threadsBefore), threadsBefore);
  EXPECT_TRUE(storedValue(s.platform.registry, "Overlay"));
  EXPECT_TRUE(s.platform.windows.quitDelivered());
}

// The one start here that must return 1: a caller that passed a window which does not exist learns
// of it from the exit code and the notice.
TEST(AppRunPreview, APreviewWithoutItsWindowSaysSoAndEndsWithOneTouchingNothing) {
  Scripted s(1024, 768);
  std::ostringstream notices;
  s.platform.notices = &notices;
  const int threadsBefore = baselineThreads();

  EXPECT_EQ(s.run("marivelle /p 0x4242"), 1);

  EXPECT_EQ(notices.str(), "marivelle: cannot draw into window 0x4242: there is no such window\n");
  EXPECT_EQ(s.steps, 0) << "no loop ran";
  EXPECT_TRUE(s.platform.windows.createdWindows().empty());
  EXPECT_EQ(threadsSettledTo(threadsBefore), threadsBefore);
  // A run that gets going writes this value at its end, as the preview above does, so its absence
  // shows that no settings were saved.
  EXPECT_FALSE(storedValue(s.platform.registry, "Overlay")) << "the store was left alone";
}

// The message names no window (handle 0) and still ends the run. The frame of step 12 is presented
// first.
TEST(AppRunTestMode, TheSessionsEndEndsATestRunToo) {
  Scripted s(320, 240);
  const int threadsBefore = baselineThreads();
  s.at(12, [&] { s.endSession(); });
  EXPECT_EQ(s.run("marivelle /t"), 0);
  EXPECT_EQ(s.presents, 12);
  EXPECT_EQ(threadsSettledTo(threadsBefore), threadsBefore);
  EXPECT_TRUE(storedValue(s.platform.registry, "Overlay"));
}

// With no drawing layer the start fails, yet the loop keeps running with the error box up, so each
// of the two ways out is tried on a fresh fixture.
TEST(AppRunErrors, AFailedStartShowsItsBoxAndStillEndsOnEscOrTheSessionsEnd) {
  for (const bool esc : {true, false}) {
    Scripted s(640, 480);
    s.platform.noDrawingLayer = true;
    // Has to be 1: a run that starts from an empty store saves 0, so a wrongly saved default would
    // show up as a change.
    const std::uint8_t desktopMode[1] = {1};
    s.platform.registry.createKey(settings::kRegistryKeyPath);
    s.platform.registry.setValue(settings::kRegistryKeyPath, "Overlay", platform::kRegBinary,
                                 desktopMode);
    s.at(6, [&] { esc ? s.pressEsc() : s.endSession(); });
    EXPECT_EQ(s.run("marivelle /t"), 0);
    EXPECT_EQ(storedValue(s.platform.registry, "Overlay"), (std::vector<std::uint8_t>{1}))
        << "settings never read are not stored over the user's";
    EXPECT_FALSE(storedValue(s.platform.registry, "Image Directory"));
    EXPECT_LT(s.steps, Scripted::kGiveUp);
    // Either will do: the window is visible still, or it was shown once and never hidden by a
    // call.
    EXPECT_TRUE(s.platform.windows.isWindowVisible(s.window()) ||
                s.platform.windows.window(s.window())->showCalls == std::vector<bool>{true});
    ASSERT_FALSE(s.platform.windows.errorBoxes().empty());
    EXPECT_EQ(s.platform.windows.errorBoxes().back().text, frame::errorString(2101));
    EXPECT_EQ(s.presents, 0);
  }
}

TEST(AppRunErrors, ASecondInstanceEndsAtOnceWithoutAWord) {
  Scripted s(320, 240);
  // The test plays the first instance itself. The marker is held for as long as this object lives,
  // so it must outlast the run below.
  auto first = platform::acquireMemoryInstanceMarker(frame::kInstanceEventName);
  ASSERT_TRUE(first);
  EXPECT_EQ(s.run("marivelle /t"), 0);
  EXPECT_TRUE(s.platform.windows.createdWindows().empty());
  EXPECT_TRUE(s.platform.windows.messageBoxes().empty());
  // Not even the key was made, so the second start gave up before it touched the settings.
  EXPECT_EQ(s.platform.registry.keyExists(settings::kRegistryKeyPath), platform::kRegFileNotFound);
  EXPECT_EQ(s.steps, 0);
}

TEST(AppRunErrors, ADisplayThatIsNot32BitEndsTheRunWithItsMessage) {
  Scripted s(640, 480);
  // displayDevices() is changed in a local list, which takes effect only when it is handed back
  // with setDisplayDevices.
  auto screens = s.platform.windows.displayDevices();
  screens[0].bitsPerPixel = 16;
  s.platform.windows.setDisplayDevices(screens);
  const int threadsBefore = baselineThreads();
  EXPECT_EQ(s.run("marivelle /t"), 0);
  ASSERT_EQ(s.platform.windows.messageBoxes().size(), 1u);
  const auto& box = s.platform.windows.messageBoxes()[0];
  EXPECT_EQ(box.caption, kDepthCaption);
  EXPECT_EQ(box.text, kDepthText);
  EXPECT_EQ(box.owner, 0u);
  EXPECT_EQ(box.icon, platform::MessageBoxIcon::Warning);
  EXPECT_EQ(s.presents, 0);
  // The sleep hook counts the steps, so zero means that the message loop never reached its first
  // idle step.
  EXPECT_EQ(s.steps, 0) << "not a single frame";
  EXPECT_EQ(threadsSettledTo(threadsBefore), threadsBefore);
}

TEST(AppRunErrors, ChangePasswordExplainsAndEnds) {
  Scripted s(320, 240);
  EXPECT_EQ(s.run("marivelle /a 99"), 0);
  ASSERT_EQ(s.platform.windows.messageBoxes().size(), 1u);
  // Only the telling phrase is looked for, so the wording around it may change freely.
  EXPECT_NE(s.platform.windows.messageBoxes()[0].text.find(
                "screen locker of your session owns the password"),
            std::string::npos);
  EXPECT_TRUE(s.platform.windows.createdWindows().empty());
}

// 250 steps of 10 ms make 2.5 s: a line falls due after the first and the second second, and the
// last half second gets none. One frame a step gives the 100 frames of a full line.
TEST(AppRunTestMode, MarivelleDebugPrintsALineASecond) {
  Scripted s(320, 240);
  std::ostringstream out;
  s.platform.diagnostics = &out;
  s.at(250, [&] { s.pressEsc(); });  // 2.5 s of the fake clock
  EXPECT_EQ(s.run("marivelle /t"), 0);
  const std::string text = out.str();
  std::size_t lines = 0;
  // Each search starts one character past the last hit, which counts every line once and ends at
  // npos.
  for (std::size_t at = text.find("frames, "); at != std::string::npos;
       at = text.find("frames, ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u) << text;
  EXPECT_NE(text.find("marivelle: 100 frames, "), std::string::npos) << text;
}

// Both kinds of run get the same two notices, so the difference in boxes comes from the command
// line alone.
TEST(AppRunErrors, ADamagedStoreSetAsideIsToldInABoxOnceExceptInAPreview) {
  for (const bool preview : {false, true}) {
    SCOPED_TRACE(preview ? "preview" : "window");
    Scripted s(320, 240);
    const platform::WindowHandle host = s.platform.windows.addForeignWindow(100, 80);
    s.platform.registry.addNotice(
        {platform::RegistryNotice::Kind::DamagedFileKept, "/home/u/.config/marivelle/registry.db",
         "/home/u/.config/marivelle/registry.db.corrupt-20261218T120000Z"});
    // A second notice of another kind, which must not add a box of its own.
    s.platform.registry.addNotice({platform::RegistryNotice::Kind::ReadOnly, "/ro/registry.db", ""});
    // The session's end is used because Esc would leave the preview running.
    s.at(5, [&] { s.endSession(); });
    EXPECT_EQ(s.run(preview ? "marivelle /p " + std::to_string(host) : "marivelle /s"), 0);
    const auto& boxes = s.platform.windows.messageBoxes();
    if (preview) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u) << "one box, for the damaged store only";
    EXPECT_EQ(boxes[0].caption, "Marivelle");
    EXPECT_EQ(boxes[0].icon, platform::MessageBoxIcon::Warning);
    // The user has to learn the name under which the damaged file was kept.
    EXPECT_NE(boxes[0].text.find("registry.db.corrupt-20261218T120000Z"), std::string::npos) << boxes[0].text;
  }
}

}  // namespace
}  // namespace marivelle::app
