// The options sheet of the program itself on a real X server: shown by `marivelle /c`
// and by F1 over the running water, driven with xdotool's keys, and what OK leaves in the
// store as marivelle-reg reads it back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/child_process.h"
#include "harness/scratch_folder.h"
#include "harness/screen_image.h"
#include "harness/test_desktop.h"
#include "harness/x_display.h"
#include "platform/sqlite/sqlite_registry.h"
#include "settings/settings_store.h"

namespace marivelle::e2e {

using namespace harness;

namespace {

constexpr Milliseconds kBound = 30s;

class OptionsSheetE2e : public ::testing::Test {
 protected:
  // The bare server, unless the case is one of those shown on every desktop people have.
  virtual DesktopKind desktopKind() const { return kBareServer; }

  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwininfo"})
      if (findInPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    folder_ = ScratchFolder::make("options");
    ASSERT_TRUE(folder_);
    scratch_ = folder_->path();
    std::string why;
    bool missing = false;
    desktop_ =
        TestDesktop::startLogical(desktopKind(), kScreenWidth, kScreenHeight, &why, &missing);
    if (missing) GTEST_SKIP() << why;
    ASSERT_TRUE(desktop_) << why;
    display_ = &desktop_->display();
    screen_ = desktop_->screen();
  }
  void TearDown() override {
    release();
    program_.reset();
    display_ = nullptr;
    desktop_.reset();
    folder_.reset();
  }

  Environment environment() const { return desktop_->programEnvironment(*folder_); }
  void start(const std::vector<std::string>& args) {
    program_ = ChildProcess::start(MARIVELLE_E2E_PROGRAM, args, environment(), {},
                                   (scratch_ / "err").string());
    ASSERT_TRUE(program_);
  }
  std::string errors() const { return readFile((scratch_ / "err").string()); }

  // The program's visible windows other than the one over every screen.
  std::vector<WindowGeometry> smallWindows() const {
    std::vector<WindowGeometry> out;
    for (const XWindow w : display_->visibleWindowsOf(program_->pid())) {
      const std::optional<WindowGeometry> g = display_->geometry(w);
      if (g && (g->width < screen_.width || g->height < screen_.height)) out.push_back(*g);
    }
    return out;
  }
  // The sheet, once it is mapped and drawn: a window of ours, not the screen's size, whose
  // pixels on the screen are the dialog's (light, and more than one colour: its controls and
  // texts), so nothing covers it.
  std::optional<WindowGeometry> drawnSheet() {
    std::optional<WindowGeometry> sheet;
    waitUntil(
        [&] {
          const std::vector<WindowGeometry> windows = smallWindows();
          if (windows.size() != 1) return false;
          WindowGeometry g = windows.front();
          // A window manager's frame holds the sheet: where it is on the screen.
          if (const std::optional<WindowGeometry> onScreen = absoluteGeometry(g)) g = *onScreen;
          const std::optional<ScreenImage> shot = display_->screenshot();
          if (!shot || g.x < 0 || g.y < 0 || g.x + g.width > screen_.width ||
              g.y + g.height > screen_.height)
            return false;
          const Region r{g.x, g.y, g.width, g.height};
          const double plain = dominantShare(*shot, r);
          const std::uint32_t middle = shot->at(g.x + g.width / 2, g.y + g.height - 4);
          if (plain > 0.97 || plain < 0.3 || (middle & 0x808080) != 0x808080) return false;
          screenshot_ = shot;
          sheet = g;
          return true;
        },
        kBound, 100ms);
    return sheet;
  }
  // The one small window's place on the screen, when it sits in a frame.
  std::optional<WindowGeometry> absoluteGeometry(const WindowGeometry& relative) const {
    for (const XWindow w : display_->visibleWindowsOf(program_->pid())) {
      const std::optional<WindowGeometry> g = display_->geometry(w);
      if (!g || g->width != relative.width || g->height != relative.height) continue;
      const std::optional<std::string> report =
          display_->output("xwininfo", {"-id", std::to_string(w)});
      if (!report) return std::nullopt;
      const auto number = [&](const std::string& label) {
        const std::size_t at = report->find(label);
        return at == std::string::npos ? -1 : std::atoi(report->c_str() + at + label.size());
      };
      return WindowGeometry{number("Absolute upper-left X:"), number("Absolute upper-left Y:"),
                            g->width, g->height};
    }
    return std::nullopt;
  }

  // The user's options, some away from their defaults, in the store; then another program
  // holds it, readers kept out too, until release().
  void holdStoreWithUsersOptions() {
    const std::string db = (scratch_ / "registry.db").string();
    settings::Settings own;
    own.rainDensity = 55;
    own.waveWidth = 20;
    ASSERT_TRUE(own.setFolder("/srv/pictures"));
    {
      platform::SqliteRegistry store(db);
      settings::storeWaterSettings(own, store, settings::kRegistryKeyPath);
      settings::storeDisplaySettings(own, store, settings::kRegistryKeyPath);
    }
    ASSERT_EQ(sqlite3_open(db.c_str(), &holder_), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder_, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
  }
  void release() {
    if (holder_ == nullptr) return;
    sqlite3_exec(holder_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder_);
    holder_ = nullptr;
  }
  // The user's options as they were stored before the run.
  void expectUsersOptions() const {
    EXPECT_EQ(storedHex("Rain Density"), "37000000");
    EXPECT_EQ(storedHex("Kuan Du"), "14000000");
    EXPECT_EQ(storedHex("Qiang Du"), "0A000000");
    const ToolResult r =
        runTool(MARIVELLE_E2E_REG,
                {"query", std::string(settings::kRegistryKeyPath), "/v", "Image Directory"}, environment());
    EXPECT_NE(r.out.find("REG_SZ    /srv/pictures\n"), std::string::npos) << r.out;
  }

  // The one small window of ours on the screen, or 0.
  XWindow smallWindow() const {
    XWindow found = 0;
    for (const XWindow w : display_->visibleWindowsOf(program_->pid())) {
      const std::optional<WindowGeometry> g = display_->geometry(w);
      if (g && (g->width < screen_.width || g->height < screen_.height)) {
        if (found != 0) return 0;
        found = w;
      }
    }
    return found;
  }
  // Return on the dialog showing, which goes.
  void dismiss() {
    const XWindow shown = smallWindow();
    ASSERT_NE(shown, 0u);
    ASSERT_TRUE(display_->key("Return"));
    ASSERT_TRUE(waitUntil([&] { return smallWindow() != shown; }, kBound)) << errors();
  }

  // The value as marivelle-reg prints it ("64000000"), or empty when it is not there.
  std::string storedHex(const std::string& name) const {
    const ToolResult r = runTool(MARIVELLE_E2E_REG,
                                 {"query", std::string(settings::kRegistryKeyPath)}, environment());
    if (!r.status || r.status->code != 0) return "(marivelle-reg failed)";
    const std::string marker = "    " + name + "    REG_BINARY    ";
    const std::size_t at = r.out.find(marker);
    if (at == std::string::npos) return {};
    const std::size_t from = at + marker.size();
    return r.out.substr(from, r.out.find('\n', from) - from);
  }

  sqlite3* holder_ = nullptr;
  std::unique_ptr<ScratchFolder> folder_;
  std::filesystem::path scratch_;
  std::unique_ptr<TestDesktop> desktop_;
  VirtualDisplay* display_ = nullptr;
  Region screen_;
  std::unique_ptr<ChildProcess> program_;
  std::optional<ScreenImage> screenshot_;
};

// The sheet over the water on every desktop people have: shown, drawn and above the water.
class SheetOverTheWater : public OptionsSheetE2e,
                          public ::testing::WithParamInterface<DesktopKind> {
 protected:
  DesktopKind desktopKind() const override { return GetParam(); }
};

TEST_F(OptionsSheetE2e, ConfigureShowsTheSheetAndOkStoresTheSliderMovedWithTheKeyboard) {
  start({"/c"});
  const std::optional<WindowGeometry> sheet = drawnSheet();
  ASSERT_TRUE(sheet) << "no options sheet on the screen\n" << errors();
  ASSERT_TRUE(screenshot_);
  EXPECT_TRUE(savePng(*screenshot_, (scratch_ / "sheet.png").string()));
  // Nothing but the sheet: the rest of the screen is the black root.
  EXPECT_EQ(screenshot_->at(2, 2), 0x000000u);
  EXPECT_EQ(screenshot_->at(screen_.width - 3, screen_.height - 3), 0x000000u);

  // The first control ("Enable Rain") has the keyboard; the next is the Rain Density
  // slider, which End takes to its maximum; Enter is OK.
  ASSERT_TRUE(display_->key("Tab"));
  ASSERT_TRUE(display_->key("End"));
  ASSERT_TRUE(display_->key("Return"));
  const std::optional<ExitStatus> status = program_->waitForExit(10s);
  ASSERT_TRUE(status) << "the program did not end with its sheet\n" << errors();
  EXPECT_EQ(status->code, 0) << errors();
  EXPECT_EQ(storedHex("Rain Density"), "64000000");
  EXPECT_EQ(storedHex("Kuan Du"), "08000000") << "the rest of the water group, as it was";
  EXPECT_EQ(storedHex("Overlay"), "") << "the Display page was never shown";
}

TEST_P(SheetOverTheWater, F1OpensItEscClosesItAndASecondEscQuits) {
  start({"/s"});
  ASSERT_TRUE(
      waitUntil([&] { return !display_->visibleWindowsOf(program_->pid()).empty(); }, kBound))
      << errors();
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto shot = display_->screenshot();
        return shot && dominantShare(*shot, screen_) < 0.9;
      },
      kBound, 100ms))
      << "no water\n"
      << errors();
  ASSERT_TRUE(display_->key("F1"));
  const std::optional<WindowGeometry> sheet = drawnSheet();
  ASSERT_TRUE(sheet) << "F1 showed no sheet\n" << errors();
  // Over the water: around the sheet the water still shows.
  EXPECT_LT(dominantShare(*screenshot_, {0, 0, screen_.width, sheet->y}), 0.9);
  // On the primary monitor, not across two.
  const Region& primary = desktop_->primary();
  EXPECT_TRUE(sheet->x >= primary.x && sheet->x + sheet->width <= primary.x + primary.width &&
              sheet->y >= primary.y && sheet->y + sheet->height <= primary.y + primary.height)
      << sheet->width << " x " << sheet->height << " at " << sheet->x << ", " << sheet->y;

  ASSERT_TRUE(display_->key("Escape"));
  ASSERT_TRUE(waitUntil([&] { return smallWindows().empty(); }, kBound))
      << "Esc left the sheet open";
  EXPECT_FALSE(program_->waitForExit(1500ms)) << "the first Esc quit the program";

  ASSERT_TRUE(display_->key("Escape"));
  const std::optional<ExitStatus> status = program_->waitForExit(10s);
  ASSERT_TRUE(status) << "the second Esc did not quit\n" << errors();
  EXPECT_EQ(status->code, 0) << errors();
}

INSTANTIATE_TEST_SUITE_P(Desktops, SheetOverTheWater, ::testing::ValuesIn(desktopsPeopleHave()),
                         [](const auto& info) { return desktopName(info.param); });

TEST_F(OptionsSheetE2e, OkOverTheRunningWaterStoresTheWaterGroupAndTheProgramRunsOn) {
  start({"/s"});
  ASSERT_TRUE(
      waitUntil([&] { return !display_->visibleWindowsOf(program_->pid()).empty(); }, kBound))
      << errors();
  ASSERT_TRUE(display_->key("F1"));
  ASSERT_TRUE(drawnSheet()) << "F1 showed no sheet\n" << errors();
  ASSERT_TRUE(display_->key("Tab"));
  ASSERT_TRUE(display_->key("Home"));
  ASSERT_TRUE(display_->key("Return"));
  ASSERT_TRUE(waitUntil([&] { return smallWindows().empty(); }, kBound))
      << "OK left the sheet open";
  ASSERT_TRUE(waitUntil([&] { return storedHex("Rain Density") == "01000000"; }, kBound))
      << "stored: " << storedHex("Rain Density");
  EXPECT_TRUE(program_->running()) << errors();
  ASSERT_TRUE(display_->key("Escape"));
  const std::optional<ExitStatus> status = program_->waitForExit(10s);
  ASSERT_TRUE(status) << "Esc after the sheet did not quit\n" << errors();
  EXPECT_EQ(status->code, 0) << errors();
}

// Another program holds the store all along: the start says it cannot read the options, the
// sheet shows the defaults, and its OK that cannot be stored is said in a box, on standard
// error and by the exit status. The user's stored options are all still there afterwards.
TEST_F(OptionsSheetE2e, ConfigureOverABusyStoreSaysSoAndEndsWithOneLosingNothing) {
  ASSERT_NO_FATAL_FAILURE(holdStoreWithUsersOptions());
  const std::string db = (scratch_ / "registry.db").string();
  start({"/c"});
  // The box first, then the sheet, then the box that says the OK was not stored.
  ASSERT_TRUE(drawnSheet()) << "no box about the options that could not be read\n" << errors();
  ASSERT_NO_FATAL_FAILURE(dismiss());
  ASSERT_TRUE(drawnSheet()) << "no options sheet after the box\n" << errors();
  ASSERT_TRUE(display_->key("Tab"));
  ASSERT_TRUE(display_->key("End"));
  ASSERT_NO_FATAL_FAILURE(dismiss());  // Return is OK
  ASSERT_TRUE(drawnSheet()) << "no box about the OK that could not be stored\n" << errors();
  EXPECT_TRUE(program_->running()) << "the box is the sheet's last word";
  ASSERT_TRUE(display_->key("Return"));
  const std::optional<ExitStatus> status = program_->waitForExit(10s);
  ASSERT_TRUE(status) << errors();
  EXPECT_EQ(status->code, 1) << errors();
  const std::string said = errors();
  EXPECT_NE(said.find("marivelle: the saved options could not be read (the option store " + db +
                      " is in use by another program)"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("marivelle: not saved: Rain Density (the option store " + db +
                      " is in use by another program)"),
            std::string::npos)
      << said;

  release();
  expectUsersOptions();
}

// The store is held at the start and let go during the run: the water shows with the box
// over it, and the end of the run writes nothing over the options it could not read.
TEST_F(OptionsSheetE2e, AStartOverABusyStoreShowsTheWaterAndKeepsTheSavedOptions) {
  ASSERT_NO_FATAL_FAILURE(holdStoreWithUsersOptions());
  start({"/s"});
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const XWindow w : display_->visibleWindowsOf(program_->pid())) {
          const std::optional<WindowGeometry> g = display_->geometry(w);
          if (g && g->width == screen_.width && g->height == screen_.height) return true;
        }
        return false;
      },
      kBound))
      << "no window\n"
      << errors();
  ASSERT_TRUE(drawnSheet()) << "no box over the water\n" << errors();
  ASSERT_NO_FATAL_FAILURE(dismiss());
  release();
  ASSERT_TRUE(display_->key("Escape"));
  const std::optional<ExitStatus> status = program_->waitForExit(10s);
  ASSERT_TRUE(status) << errors();
  EXPECT_EQ(status->code, 0) << errors();
  expectUsersOptions();
}

// The session's end does not wait for anyone to close the sheet, modal or not.
TEST_F(OptionsSheetE2e, ASignalEndsTheProgramWhileItsSheetIsOpen) {
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running ? "over the running water" : "run for the options alone");
    start({running ? "/s" : "/c"});
    if (running) {
      ASSERT_TRUE(
          waitUntil([&] { return !display_->visibleWindowsOf(program_->pid()).empty(); }, kBound))
          << errors();
      ASSERT_TRUE(display_->key("F1"));
    }
    ASSERT_TRUE(drawnSheet()) << errors();
    program_->sendSignal(SIGTERM);
    const std::optional<ExitStatus> status = program_->waitForExit(10s);
    ASSERT_TRUE(status) << "still running after SIGTERM\n" << errors();
    EXPECT_EQ(status->signal, 0) << errors();
    EXPECT_EQ(status->code, 0) << errors();
    program_.reset();
  }
}

}  // namespace
}  // namespace marivelle::e2e
