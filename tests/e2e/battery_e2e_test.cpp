// The program follows what UPower says of the battery, as "On Battery" asks: UPower here is
// a stand-in on a private bus that the program takes for the system bus, and the frames
// shown are the MARIVELLE_DEBUG lines' count of each second.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "harness/child_process.h"
#include "harness/scratch_folder.h"
#include "harness/x_display.h"
#include "platform/sqlite/sqlite_registry.h"
#include "settings/settings_store.h"

namespace marivelle::e2e {

using namespace harness;

namespace {

constexpr Milliseconds kBound = 30s;

class BatteryE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdpyinfo", "dbus-daemon"})
      if (findInPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    folder_ = ScratchFolder::make("battery");
    ASSERT_TRUE(folder_);
    scratch_ = folder_->path();
    std::string why;
    display_ = VirtualDisplay::start(&why, 320, 240);
    ASSERT_TRUE(display_) << why;
    bus_ = "unix:path=" + (scratch_ / "bus").string();
    daemon_ =
        ChildProcess::start(findInPath("dbus-daemon"),
                            {"--session", "--nofork", "--nopidfile", "--address=" + bus_}, {});
    ASSERT_TRUE(daemon_);
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(scratch_ / "bus"); }, kBound));
    setOnBattery(false);
    const std::string said = (scratch_ / "upower.out").string();
    upower_ = ChildProcess::start(MARIVELLE_E2E_FAKE_UPOWER, {(scratch_ / "power").string()},
                                  {{"DBUS_SYSTEM_BUS_ADDRESS", bus_}}, said);
    ASSERT_TRUE(upower_);
    ASSERT_TRUE(
        waitUntil([&] { return readFile(said).find("ready") != std::string::npos; }, kBound))
        << "the stand-in for UPower did not come up";
  }
  void TearDown() override {
    // Clients stop before the bus and the display they use; the folder goes last, as it holds the
    // socket, the power file and the logs.
    saver_.reset();
    upower_.reset();
    daemon_.reset();
    display_.reset();
    folder_.reset();
  }

  // The temporary stream closes at the end of the statement, so the digit is in the file when this
  // returns.
  void setOnBattery(bool on) { std::ofstream(scratch_ / "power") << (on ? "1" : "0"); }
  // Call before start(), so the value is stored by the time the program launches.
  void storeOnBattery(std::uint8_t value) {
    platform::SqliteRegistry store((scratch_ / "registry.db").string());
    const std::string key(settings::kRegistryKeyPath);
    store.createKey(key);
    const std::uint8_t bytes[1] = {value};
    store.setValue(key, "On Battery", platform::kRegBinary, bytes);
  }
  void start() {
    saver_ = ChildProcess::start(MARIVELLE_E2E_PROGRAM, {"/s"},
                                 folder_->isolatedEnvironment({{"DISPLAY", display_->name()},
                                                               {"QT_QPA_PLATFORM", "xcb"},
                                                               {"MARIVELLE_DEBUG", "1"},
                                                               {"DBUS_SYSTEM_BUS_ADDRESS", bus_}}),
                                 {}, errPath());
    ASSERT_TRUE(saver_);
  }
  std::string errPath() const { return (scratch_ / "err").string(); }
  std::string errors() const { return readFile(errPath()); }
  // The frames of each second the program has said so far.
  std::vector<int> frameLines() const {
    std::vector<int> out;
    const std::string text = errors(), mark = "marivelle: ";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
      // In "marivelle: 58 frames," the number starts just after the mark and the space found is
      // the one behind 58. Marked lines that do not go on with " frames," are skipped.
      const std::size_t number = at + mark.size(), space = text.find(' ', number);
      if (space != std::string::npos && text.compare(space, 8, " frames,") == 0)
        out.push_back(std::atoi(text.c_str() + number));
    }
    return out;
  }
  // Two whole seconds in a row, said after the first `after` lines, that `holds`.
  template <class Holds>
  bool twoSecondsWhere(std::size_t after, Holds holds) {
    return waitUntil(
        [&] {
          const std::vector<int> lines = frameLines();
          for (std::size_t i = after + 1; i + 1 < lines.size(); ++i)
            if (holds(lines[i]) && holds(lines[i + 1])) return true;
          return false;
        },
        kBound);
  }

  std::unique_ptr<ScratchFolder> folder_;
  std::filesystem::path scratch_;
  std::unique_ptr<VirtualDisplay> display_;
  std::string bus_;
  std::unique_ptr<ChildProcess> daemon_, upower_, saver_;
};

TEST_F(BatteryE2e, OnTheBatteryTheFrameRateHalvesAndComesBackOnMainsPower) {
  start();
  ASSERT_TRUE(twoSecondsWhere(0, [](int n) { return n >= 55; })) << errors();
  setOnBattery(true);
  // The two ranges do not meet, so a rate that stayed full cannot pass: 58 frames halved is 29,
  // within 25 to 32, while 55 is outside.
  ASSERT_TRUE(twoSecondsWhere(frameLines().size(), [](int n) { return n >= 25 && n <= 32; }))
      << errors();
  setOnBattery(false);
  EXPECT_TRUE(twoSecondsWhere(frameLines().size(), [](int n) { return n >= 55; })) << errors();
}

TEST_F(BatteryE2e, OnTheBatteryThePauseHoldsTheWaterUntilMainsPower) {
  // The first test stores nothing and expects the halved rate; with 2 stored the program is
  // expected to pause instead.
  storeOnBattery(2);
  start();
  ASSERT_TRUE(twoSecondsWhere(0, [](int n) { return n >= 55; })) << errors();
  setOnBattery(true);
  // Paused, the loop takes no steps, so it says nothing: the water has stopped once the
  // lines stop coming.
  const std::size_t before = frameLines().size();
  ASSERT_TRUE(waitUntil(
      [&] {
        // A running program reports about once a second, so three seconds without a new line mean
        // it has stopped. If a late line still arrives, waitUntil() tries again with a fresh
        // count.
        const std::size_t now = frameLines().size();
        std::this_thread::sleep_for(3s);
        return frameLines().size() == now && now >= before;
      },
      kBound))
      << errors();
  setOnBattery(false);
  // The count is taken after the pause, so lines from before it cannot satisfy the check.
  EXPECT_TRUE(twoSecondsWhere(frameLines().size(), [](int n) { return n >= 55; })) << errors();
}

}  // namespace
}  // namespace marivelle::e2e
