// A picture that takes seconds to decode never holds up the end of the program: Esc and
// the session's signals end it soon, whether the slow picture is one of the first pair
// (decoded while the window is already up) or one loaded in the background later.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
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
#include "tests/pictures/loading/zero_png.h"

namespace marivelle::e2e {

using namespace harness;

namespace {

constexpr Milliseconds kStartBound = 30s;
// What the program may take to end once asked. The slow pictures take several seconds each
// to decode, more on a loaded machine, and a program that waited for a decode to end, as it
// once did, ends only after it.
constexpr Milliseconds kEndBound = 2500ms;

// Just under the most pixels a picture may have: decoded row by row in a few seconds.
constexpr int kSlowSide = 22600;

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct SlowCase {
  const char* what;
  bool slowFirstPair;  // else the first pair is quick and the pictures are slow from then on
  int request;         // 0: Esc, else the signal
  friend void PrintTo(const SlowCase& c, std::ostream* os) { *os << c.what; }
};

class SlowDecodeE2e : public ::testing::TestWithParam<SlowCase> {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdpyinfo", "xdotool"})
      if (findInPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    folder_ = ScratchFolder::make("slow");
    ASSERT_TRUE(folder_);
    scratch_ = folder_->path();
    std::filesystem::create_directories(scratch_ / "pictures");
    std::string why;
    display_ = VirtualDisplay::start(&why, 320, 240);
    ASSERT_TRUE(display_) << why;
  }
  void TearDown() override {
    display_.reset();
    folder_.reset();
  }

  Environment environment() const {
    return folder_->isolatedEnvironment(
        {{"DISPLAY", display_->name()}, {"QT_QPA_PLATFORM", "xcb"}, {"MARIVELLE_DEBUG", "1"}});
  }

  // The folder, and a change as soon as each fade is over.
  void storeOptions() {
    platform::SqliteRegistry store((scratch_ / "registry.db").string());
    const std::string key(settings::kRegistryKeyPath);
    store.createKey(key);
    // One string: the two ends of a range must be of the same one.
    const std::string path = (scratch_ / "pictures").string();
    std::vector<std::uint8_t> folder(path.begin(), path.end());
    folder.resize(settings::kPictureFolderSize, 0);
    store.setValue(key, "Image Directory", platform::kRegSz, folder);
    const std::uint8_t interval[4] = {0, 0, 0, 0};
    store.setValue(key, "Texture Change Interval", platform::kRegBinary, interval);
  }

  std::unique_ptr<ScratchFolder> folder_;
  std::filesystem::path scratch_;
  std::unique_ptr<VirtualDisplay> display_;
};

TEST_P(SlowDecodeE2e, TheProgramEndsSoonWhileAPictureDecodes) {
  const SlowCase& c = GetParam();
  const std::vector<std::uint8_t> slow = pictures::testing::blackPng(kSlowSide, kSlowSide, false);
  const std::vector<std::uint8_t> quick = pictures::testing::blackPng(64, 48, false);
  const auto pictures = scratch_ / "pictures";
  for (const char* name : {"a.png", "b.png"}) writeFile(pictures / name, c.slowFirstPair ? slow : quick);
  storeOptions();

  const std::string err = (scratch_ / "err").string();
  auto saver = ChildProcess::start(MARIVELLE_E2E_PROGRAM, {"/s"}, environment(), {}, err);
  ASSERT_TRUE(saver);
  ASSERT_TRUE(waitUntil([&] { return !display_->visibleWindowsOf(saver->pid()).empty(); }, kStartBound))
      << readFile(err);
  // The slow decode under way: one of the first pair at once; or, once the quick pair is
  // shown, both files are replaced by slow ones, and the load after the first fade reads one.
  const auto decodes = [&] {
    const std::string text = readFile(err);
    int n = 0;
    for (std::size_t at = text.find("decoding "); at != std::string::npos; at = text.find("decoding ", at + 1)) ++n;
    return n;
  };
  if (!c.slowFirstPair) {
    ASSERT_TRUE(waitUntil([&] { return decodes() >= 2; }, kStartBound)) << readFile(err);
    for (const char* name : {"a.png", "b.png"}) writeFile(pictures / name, slow);
  }
  ASSERT_TRUE(waitUntil([&] { return decodes() >= (c.slowFirstPair ? 1 : 3); }, kStartBound)) << readFile(err);
  std::this_thread::sleep_for(200ms);  // well inside the decode
  ASSERT_TRUE(saver->running()) << readFile(err);

  const auto asked = std::chrono::steady_clock::now();
  if (c.request == 0) {
    ASSERT_TRUE(display_->key("Escape"));
  } else {
    saver->sendSignal(c.request);
  }
  const auto status = saver->waitForExit(kEndBound);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
  ASSERT_TRUE(status) << "still running " << kEndBound.count() << " ms after the request\n" << readFile(err);
  EXPECT_EQ(status->signal, 0) << readFile(err);
  EXPECT_EQ(status->code, 0) << readFile(err);
  RecordProperty("exit_ms", std::to_string(took.count()));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, SlowDecodeE2e,
    ::testing::Values(SlowCase{"esc_during_the_first_pair", true, 0}, SlowCase{"sigterm_during_the_first_pair", true, SIGTERM},
                      SlowCase{"esc_during_a_later_load", false, 0}, SlowCase{"sigterm_during_a_later_load", false, SIGTERM}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace marivelle::e2e
