// What the server tells the program that sleeps, on the watch's own connection: a refresh
// at each request (Present; Xvfb's refreshes come 60 a second), and the changes that may
// change whether a window can be seen.
#include "platform/x11/display_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "harness/child_process.h"
#include "tests/e2e/backend/x_application.h"
#include "tests/e2e/backend/x_client.h"

namespace marivelle::e2e {

using namespace harness;

namespace {

using platform::x11::DisplayWatch;
using Clock = std::chrono::steady_clock;

class DisplayWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MARIVELLE_SKIP_WITHOUT_X();
    client_ = std::make_unique<XClient>(testDisplay()->name());
    ASSERT_TRUE(client_->ok());
    window_ = client_->window(10, 10, 200, 150, 0xFFFFFF);
    watch_ = DisplayWatch::open(testDisplay()->name().c_str());
    ASSERT_TRUE(watch_);
  }

  // Takes what the watch hears until `wanted` holds or the bound has passed.
  template <class Wanted>
  bool hears(Wanted wanted, Milliseconds bound = 5s) {
    return waitUntil([&] { return wanted(watch_->take()); }, bound, 1ms);
  }

  std::unique_ptr<XClient> client_;
  xcb_window_t window_ = XCB_NONE;
  std::unique_ptr<DisplayWatch> watch_;
};

TEST_F(DisplayWatchTest, TellsOfOneRefreshAtEachRequestAtTheDisplaysRate) {
  if (!watch_->tellsRefreshes()) GTEST_SKIP() << "the server has no Present extension";
  const auto heardRefresh = [](const DisplayWatch::Heard& h) { return h.refresh; };
  int refreshes = 0;
  const Clock::time_point start = Clock::now();
  while (Clock::now() - start < 1s) {
    ASSERT_TRUE(watch_->askRefresh(window_));
    ASSERT_TRUE(hears(heardRefresh, 1s)) << "no refresh within a second of asking";
    ++refreshes;
  }
  // Xvfb's refreshes come 60 a second; a loaded machine may take one late now and then.
  EXPECT_GE(refreshes, 40);
  EXPECT_LE(refreshes, 61);
  // Unasked, none comes.
  EXPECT_FALSE(hears(heardRefresh, 100ms));
  // The root's refresh for a window that is on no monitor, as desktop mode asks it.
  ASSERT_TRUE(watch_->askRefresh(watch_->root()));
  EXPECT_TRUE(hears(heardRefresh, 1s));
}

TEST_F(DisplayWatchTest, HearsOfWhatMayChangeWhatCanBeSeen) {
  watch_->watch(window_);
  client_->sync();
  const auto heardSight = [](const DisplayWatch::Heard& h) { return h.sight; };
  hears(heardSight, 200ms);  // what the watch itself set off, if anything
  const struct {
    const char* what;
    void (*change)(XClient&, xcb_window_t window, xcb_window_t& other);
  } changes[] = {
      {"a window mapped over it",
       [](XClient& c, xcb_window_t, xcb_window_t& other) { other = c.window(0, 0, 300, 300, 0); }},
      {"that window moved",
       [](XClient& c, xcb_window_t, xcb_window_t& other) { c.move(other, 50, 50); }},
      {"that window unmapped",
       [](XClient& c, xcb_window_t, xcb_window_t& other) { c.unmap(other); }},
      {"the window itself unmapped",
       [](XClient& c, xcb_window_t window, xcb_window_t&) { c.unmap(window); }},
  };
  xcb_window_t other = XCB_NONE;
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    change.change(*client_, window_, other);
    EXPECT_TRUE(hears(heardSight));
  }
  // Nothing happens: nothing is heard.
  EXPECT_FALSE(hears(heardSight, 300ms));
}

}  // namespace
}  // namespace marivelle::e2e
