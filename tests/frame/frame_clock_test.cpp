/*
 * Moves a manual clock by hand and checks the times the frame clock returns for it. The
 * parameterised cases run once on the performance counter and once on the millisecond clock and
 * expect equal results; the two plain tests at the end cover the unsigned reading of the fallback
 * and the choice between the two. Reading the elapsed time also starts a new interval, so the
 * order of the calls within a test matters.
 */
#include "frame/frame_clock.h"

#include <gtest/gtest.h>

#include "platform/memory/manual_clock.h"

namespace marivelle::frame {
namespace {

using C = ClockCommand;

// Every case runs on the counter and on the millisecond fallback; both must tell the same
// times (to the millisecond the fallback can resolve).
class FrameClockPaths : public ::testing::TestWithParam<bool> {
 protected:
  FrameClockPaths() : fake(1'000'000), clock(fake) {
    // Must come before the first command, because that is when the frame clock settles on one of
    // the two paths.
    fake.setHasPerformanceCounter(GetParam());
    fake.advanceSeconds(100);  // a stop time of zero would read as "running"
  }
  platform::ManualClock fake;
  FrameClock clock;
};

TEST_P(FrameClockPaths, AppTimeCountsFromTheFirstStart) {
  EXPECT_TRUE(clock.stopped());
  fake.advanceSeconds(3);
  EXPECT_EQ(clock(C::Start), 0);
  fake.advanceSeconds(2);
  EXPECT_NEAR(clock(C::AppTime), 2.0, 1e-9);
  // 100 s from the constructor, 3 before Start and 2 after it. The application time leaves out the
  // first 103.
  EXPECT_NEAR(clock(C::AbsoluteTime), 105.0, 1e-9);
  EXPECT_NEAR(clock(C::ElapsedTime), 2.0, 1e-9);
  fake.advanceMilliseconds(250);
  EXPECT_NEAR(clock(C::ElapsedTime), 0.25, 1e-9);
  // The reading just before began a new interval, and no time has passed since.
  EXPECT_NEAR(clock(C::ElapsedTime), 0.0, 1e-9);
}

TEST_P(FrameClockPaths, APauseShowsInNeitherAppTimeNorElapsedTime) {
  clock(C::Start);
  fake.advanceSeconds(4);
  clock(C::ElapsedTime);
  fake.advanceSeconds(1);
  clock(C::Stop);
  fake.advanceSeconds(10);
  EXPECT_NEAR(clock(C::AppTime), 5.0, 1e-9) << "frozen while stopped";
  // The second that ran between the last reading and Stop is not reported, neither here nor after
  // the next Start.
  EXPECT_NEAR(clock(C::ElapsedTime), 0.0, 1e-9);
  clock(C::Start);
  fake.advanceSeconds(0.5);
  EXPECT_NEAR(clock(C::AppTime), 5.5, 1e-9) << "continues where it stopped";
  EXPECT_NEAR(clock(C::ElapsedTime), 0.5, 1e-9) << "only the time since Start";
}

TEST_P(FrameClockPaths, StoppingTwiceKeepsTheFirstStopTime) {
  clock(C::Start);
  fake.advanceSeconds(1);
  clock(C::Stop);
  fake.advanceSeconds(2);
  clock(C::Stop);
  fake.advanceSeconds(3);
  clock(C::Start);
  // Three seconds would come out here if the second Stop replaced the time of the first.
  EXPECT_NEAR(clock(C::AppTime), 1.0, 1e-9) << "the pause runs from the first Stop";
}

TEST_P(FrameClockPaths, StartWhileRunningRestartsOnlyTheElapsedInterval) {
  clock(C::Start);
  fake.advanceSeconds(2);
  clock(C::Start);
  EXPECT_NEAR(clock(C::AppTime), 2.0, 1e-9);
  EXPECT_NEAR(clock(C::ElapsedTime), 0.0, 1e-9);
  fake.advanceSeconds(1);
  EXPECT_NEAR(clock(C::ElapsedTime), 1.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(CounterAndFallback, FrameClockPaths, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Counter" : "Milliseconds"; });

TEST(FrameClock, FallbackReadsTheMillisecondClockAsUnsigned) {
  platform::ManualClock fake;
  fake.setHasPerformanceCounter(false);
  fake.setMilliseconds(0xFFFFFF00u);
  FrameClock clock(fake);
  // 0xFFFFFF00 is 4294967040 ms. Read as a signed number it would be -256 ms. The 200 ms added
  // below stay within the 256 left before the wrap.
  EXPECT_NEAR(clock(C::AbsoluteTime), 4294967.040, 1e-6);
  clock(C::Start);
  fake.advanceMilliseconds(200);  // still before the wrap
  EXPECT_NEAR(clock(C::ElapsedTime), 0.2, 1e-9);
}

TEST(FrameClock, ThePathIsChosenOnceAtTheFirstCommand) {
  platform::ManualClock fake(1000);
  fake.advanceSeconds(7);
  FrameClock clock(fake);
  clock(C::Start);
  fake.setMilliseconds(1);  // the millisecond clock jumps; the counter does not
  fake.advanceSeconds(1);
  // A clock that changed to milliseconds after Start would take the jump for passed time and miss
  // this value.
  EXPECT_NEAR(clock(C::AppTime), 1.0, 1e-9);
}

}  // namespace
}  // namespace marivelle::frame
