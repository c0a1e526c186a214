// The program over an option store that lets it down: busy, full, failing, a folder or an
// unreadable file in its place, or a disk that does not answer at all. At the start, at the
// OK of a run for the options alone, at the OK over the running water and at the end, no
// stored value changes that the user did not change, the user hears what happened, and the
// thread that draws never calls the store itself.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ripple_app.h"
#include "settings/settings_store.h"
#include "tests/app/app_fixture.h"
#include "tests/settings/recording_store.h"
#include "ui/water_page.h"

namespace marivelle::app {
namespace {

using namespace std::chrono_literals;
using platform::RegistryFault;
using platform::RegValue;
using testing::Scripted;

constexpr std::string_view kKey = settings::kRegistryKeyPath;
// A slider no check box of the user's options greys out.
constexpr int kAttenuation = ui::water_controls::kAttenuation;

// The user's own options, every one away from its default.
settings::Settings usersOwn() {
  settings::Settings s;
  s.rainEnabled = false;
  s.rainDensity = 55;
  s.effectChangeInterval = 120;
  s.intensity = 4;
  s.waveWidth = 20;
  s.attenuation = 5;
  s.waveNumber = 30;
  s.smoothEnabled = true;
  s.waveEnabled = false;
  EXPECT_TRUE(s.setFolder("/"));  // a folder that exists, so the run has nothing to say of it
  s.pictureChangeEnabled = false;
  s.pictureChangeInterval = 90;
  s.desktopMode = false;
  s.overlayRed = 200;
  s.overlayGreen = 10;
  s.overlayBlue = 30;
  return s;
}

struct Fault {
  const char* what;
  RegistryFault fault;
  bool stalled;
  const char* readReason;   // why the options could not be read; null: they can be
  const char* writeReason;  // why a write was not done
  bool heldUp;              // a write waits (busy, silent) rather than fails
};

const Fault kFaults[] = {
    {"busy", RegistryFault::Busy, false, "the option store is in use by another program",
     "the option store is in use by another program", true},
    {"full", RegistryFault::Full, false, nullptr, "the disk that holds the option store is full",
     false},
    {"I/O error", RegistryFault::IoError, false,
     "the option store cannot be read (an input/output error)",
     "the option store cannot be written (an input/output error)", false},
    {"not a file", RegistryFault::NotAFile, false, "the option store is not a regular file",
     "the option store is not a regular file", false},
    {"unreadable", RegistryFault::Unreadable, false,
     "the option store cannot be opened: permission denied",
     "the option store cannot be opened: permission denied", false},
    {"not answering", RegistryFault::None, true, "the option store did not answer within 50 ms",
     "the option store did not answer in time", true},
};

// Frees a store that does not answer after 30 seconds, should the thread that draws be
// stuck in it: the test then fails instead of hanging.
class Watchdog {
 public:
  explicit Watchdog(platform::MemoryRegistry& store)
      : thread_([this, &store] {
          std::unique_lock lock(mutex_);
          if (!done_cv_.wait_for(lock, 30s, [this] { return done_; })) {
            fired_ = true;
            store.setStalled(false);
          }
        }) {}
  ~Watchdog() { stop(); }
  // True when it had to free the store.
  bool stop() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

// One run of the application over the faulty store, kept for the test to look at.
struct FaultRun {
  explicit FaultRun(const Fault& f, bool comesBack = false) : fault(f) {
    settings::storeWaterSettings(usersOwn(), s.platform.registry, kKey);
    settings::storeDisplaySettings(usersOwn(), s.platform.registry, kKey);
    before = stored();
    store.watchOnly(std::string(kKey), std::string(kKey) + "\\Saved Desktop");
    s.platform.notices = &notices;
    // A start that cannot read gives up after 50 ms only where the store does not answer; an
    // OK held up waits 50 ms, and the end as long unless the test lets the store come back.
    // Every other wait is one that no store which answers comes near.
    timings = {f.stalled ? 50ms : 10s, f.heldUp ? 50ms : 10s, 2ms,
               f.heldUp && !comesBack ? 50ms : 10s};
  }

  int run(const std::string& commandLine, RippleOptions options = {}) {
    services = std::make_unique<frame::PlatformServices>(s.platform.services(commandLine, &store));
    // What desktop mode keeps in the store is not the options' business.
    services->desktop = nullptr;
    services->overlay = nullptr;
    options.storeTimings = timings;
    app = std::make_unique<RippleApp>(*services, std::move(options));
    s.platform.registry.setFault(fault.fault);
    s.platform.registry.setStalled(fault.stalled);
    Watchdog watchdog(s.platform.registry);
    int code = app->exitCode();
    if (gfx::succeeded(app->Startup())) {
      code = app->Execute();
      if (code == 0) code = app->storeExitCode();
    }
    EXPECT_FALSE(watchdog.stop()) << "the thread that draws waited on the store";
    s.platform.registry.setStalled(false);
    app.reset();
    s.platform.registry.setFault(RegistryFault::None);
    EXPECT_FALSE(store.calledFrom(std::this_thread::get_id()))
        << "the thread that draws called the store";
    return code;
  }
  void comeBack() {
    s.platform.registry.setFault(RegistryFault::None);
    s.platform.registry.setStalled(false);
  }

  std::vector<RegValue> stored() {
    std::vector<RegValue> values;
    EXPECT_EQ(s.platform.registry.listValues(kKey, &values), platform::kRegOk);
    return values;
  }
  // What the store held before, with "Attenuation" at `attenuation` when given.
  std::vector<RegValue> beforeWith(std::optional<std::int32_t> attenuation = {}) const {
    std::vector<RegValue> expected = before;
    for (RegValue& value : expected)
      if (attenuation && value.name == "Shuai Jian")
        value.data = {static_cast<std::uint8_t>(*attenuation), 0, 0, 0};
    return expected;
  }
  std::vector<std::string> boxes() const {
    std::vector<std::string> texts;
    for (const auto& box : s.platform.windows.messageBoxes()) texts.push_back(box.text);
    return texts;
  }
  std::string unreadBox() const {
    return std::string(kUnreadOptionsText) + fault.readReason + std::string(kUnreadOptionsMeaning);
  }
  std::string unsavedBox(std::string_view meaning) const {
    return std::string(kUnsavedOptionsText) + fault.writeReason + std::string(meaning);
  }
  std::string unreadLine() const {
    return std::string("marivelle: the saved options could not be read (") + fault.readReason +
           "); this run uses the default options and will not change the saved ones\n";
  }
  std::string unsavedLine() const {
    return std::string("marivelle: not saved: Shuai Jian (") + fault.writeReason + ")\n";
  }

  const Fault& fault;
  Scripted s{320, 240};
  settings::testing::RecordingStore store{s.platform.registry};
  std::ostringstream notices;
  settings::StoreTimings timings;
  std::unique_ptr<frame::PlatformServices> services;
  std::unique_ptr<RippleApp> app;
  std::vector<RegValue> before;
};

// Start and end of a run in which the user changes nothing: the saved options are read or
// left alone, and never written over, also when the store comes back during the run.
TEST(StoreFaults, AtTheStartAndTheEndNothingTheUserKeptIsWrittenOver) {
  for (const Fault& f : kFaults) {
    for (const bool comesBack : {false, true}) {
      SCOPED_TRACE(std::string(f.what) + (comesBack ? ", free again during the run" : ""));
      FaultRun r(f, comesBack);
      if (comesBack) r.s.at(3, [&] { r.comeBack(); });
      r.s.at(8, [&] { r.s.pressEsc(); });
      EXPECT_EQ(r.run("marivelle /s"), 0);
      EXPECT_EQ(r.stored(), r.before);
      if (f.readReason) {
        EXPECT_EQ(r.boxes(), std::vector<std::string>{r.unreadBox()});
        ASSERT_FALSE(r.s.platform.windows.messageBoxes().empty());
        EXPECT_EQ(r.s.platform.windows.messageBoxes()[0].owner, r.s.window())
            << "over the window, which shows first";
        EXPECT_EQ(r.notices.str(), r.unreadLine()) << "said once, and nothing was left to store";
      } else {
        EXPECT_TRUE(r.boxes().empty());
        EXPECT_EQ(r.notices.str(), "");
      }
    }
  }
}

// A display mode named for the run (window mode asked for on the command line) is not the
// user's change: it is not written over the saved one that could not be read.
TEST(StoreFaults, ADisplayModeNamedForTheRunIsNotStoredOverTheSavedOne) {
  for (const bool desktopMode : {false, true}) {
    SCOPED_TRACE(desktopMode ? "desktop mode named" : "window mode named");
    FaultRun r(kFaults[0], true);
    ASSERT_EQ(r.s.platform.registry.setValue(kKey, "Overlay", platform::kRegBinary,
                                             std::vector<std::uint8_t>{1}),
              platform::kRegOk);
    r.before = r.stored();
    r.s.at(3, [&] { r.comeBack(); });
    r.s.at(8, [&] { r.s.pressEsc(); });
    RippleOptions options;
    options.desktopMode = desktopMode;
    EXPECT_EQ(r.run("marivelle /s", options), 0);
    EXPECT_EQ(r.stored(), r.before);
  }
}

// A preview runs inside another program: it says only on standard error that it could not
// read the options, and leaves them alone too.
TEST(StoreFaults, APreviewSaysNothingInABox) {
  const Fault& busy = kFaults[0];
  FaultRun r(busy);
  const platform::WindowHandle host = r.s.platform.windows.addForeignWindow(100, 80);
  r.s.at(5, [&] { r.s.endSession(); });
  EXPECT_EQ(r.run("marivelle /p " + std::to_string(host)), 0);
  EXPECT_TRUE(r.boxes().empty());
  EXPECT_EQ(r.notices.str(), r.unreadLine());
  EXPECT_EQ(r.stored(), r.before);
}

// Run for its options alone: the user's OK that cannot be stored is said in a box, on
// standard error, and by the exit status; nothing else of the store changes.
TEST(StoreFaults, AnOkThatCannotBeStoredEndsARunForTheOptionsWithOne) {
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.what);
    FaultRun r(f);
    r.s.platform.dialogs.setModalUser([&](platform::SheetHandle sheet) {
      EXPECT_TRUE(r.s.platform.dialogs.moveSlider({sheet, ui::kWaterPage}, kAttenuation, 7));
      EXPECT_TRUE(r.s.platform.dialogs.pressOk(sheet));
    });
    EXPECT_EQ(r.run("marivelle /c"), 1);
    std::vector<std::string> expected;
    if (f.readReason) expected.push_back(r.unreadBox());
    expected.push_back(r.unsavedBox(kUnsavedOptionsKept));
    EXPECT_EQ(r.boxes(), expected);
    for (const auto& box : r.s.platform.windows.messageBoxes()) EXPECT_EQ(box.owner, 0u);
    EXPECT_EQ(r.notices.str(), (f.readReason ? r.unreadLine() : "") + r.unsavedLine());
    EXPECT_EQ(r.stored(), r.before);
  }
}

// OK over the running water: a write that fails is said at once in a box over the sheet; one
// held up goes on behind the running program and is said on standard error at the end if it
// never got through. Nothing but the user's one change ever reaches the store.
TEST(StoreFaults, AnOkOverTheRunningWaterNeverHoldsItAndStoresOnlyTheUsersChange) {
  for (const Fault& f : kFaults) {
    for (const bool comesBack : {false, true}) {
      if (comesBack && !f.heldUp) continue;  // a write given up does not come back
      SCOPED_TRACE(std::string(f.what) + (comesBack ? ", free again after the OK" : ""));
      FaultRun r(f, comesBack);
      r.s.at(5, [&] {
        r.s.platform.windows.postMessage({r.s.window(), platform::kWmKeyDown, platform::kVkF1, 0});
      });
      r.s.at(8, [&] {
        const platform::SheetHandle sheet = r.s.platform.dialogs.lastSheet();
        EXPECT_TRUE(r.s.platform.dialogs.moveSlider({sheet, ui::kWaterPage}, kAttenuation, 7));
        EXPECT_TRUE(r.s.platform.dialogs.pressOk(sheet));
      });
      if (comesBack) r.s.at(12, [&] { r.comeBack(); });
      r.s.at(40, [&] {
        EXPECT_EQ(r.app->settings.attenuation, 7) << "in force, stored or not";
        r.s.pressEsc();
      });
      EXPECT_EQ(r.run("marivelle /s"), 0);

      std::vector<std::string> expected;
      if (f.readReason) expected.push_back(r.unreadBox());
      if (!f.heldUp) expected.push_back(r.unsavedBox(kUnsavedOptionsMeaning));
      EXPECT_EQ(r.boxes(), expected);
      if (!f.heldUp) {
        EXPECT_EQ(r.s.platform.windows.messageBoxes().back().owner, r.s.window());
      }
      const std::string atEnd = comesBack ? "" : r.unsavedLine();
      EXPECT_EQ(r.notices.str(), (f.readReason ? r.unreadLine() : "") + atEnd);
      EXPECT_EQ(r.stored(),
                r.beforeWith(comesBack ? std::optional<std::int32_t>(7) : std::nullopt));
    }
  }
}

// A write held up by a busy store that meets a store it cannot write when it is tried again
// is said while the program runs, once the store's thread has given it up.
TEST(StoreFaults, AWriteGivenUpBehindTheRunningWaterIsSaidThen) {
  const Fault& busy = kFaults[0];
  FaultRun r(busy, true);
  r.s.at(5, [&] {
    r.s.platform.windows.postMessage({r.s.window(), platform::kWmKeyDown, platform::kVkF1, 0});
  });
  r.s.at(8, [&] {
    const platform::SheetHandle sheet = r.s.platform.dialogs.lastSheet();
    EXPECT_TRUE(r.s.platform.dialogs.moveSlider({sheet, ui::kWaterPage}, kAttenuation, 7));
    EXPECT_TRUE(r.s.platform.dialogs.pressOk(sheet));
  });
  r.s.at(12, [&] {
    r.s.platform.registry.setFault(RegistryFault::ReadOnly);
    // Until the store's thread has tried once more and given the write up.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (r.store.writesAnswered(platform::kRegWriteProtect) == 0 &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(1ms);
  });
  r.s.at(80, [&] {
    ASSERT_EQ(r.boxes().size(), 2u) << "said within the watch's period";
    EXPECT_EQ(r.boxes()[1], std::string(kUnsavedOptionsText) + "the option store is read-only" +
                                std::string(kUnsavedOptionsMeaning));
    r.s.pressEsc();
  });
  EXPECT_EQ(r.run("marivelle /s"), 0);
  EXPECT_EQ(r.stored(), r.before);
  EXPECT_EQ(r.notices.str(),
            r.unreadLine() + "marivelle: not saved: Shuai Jian (the option store is read-only)\n");
}

}  // namespace
}  // namespace marivelle::app
