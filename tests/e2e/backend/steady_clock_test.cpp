#include "platform/posix/steady_clock.h"

#include <gtest/gtest.h>

namespace marivelle::platform {
namespace {

TEST(SteadyClock, CountsNanosecondsForward) {
  SteadyClock clock;
  std::int64_t frequency = 0;
  ASSERT_TRUE(clock.performanceFrequency(&frequency));
  EXPECT_EQ(frequency, 1'000'000'000);
  std::int64_t previous = clock.performanceCounter();
  for (int i = 0; i < 10000; ++i) {
    const std::int64_t now = clock.performanceCounter();
    ASSERT_GE(now, previous);
    previous = now;
  }
}

// All three readings are the same clock: the millisecond readings fall between the counter
// readings taken around them, modulo the 32-bit wrap.
TEST(SteadyClock, MillisecondsAndTicksAreTheCounterInMilliseconds) {
  SteadyClock clock;
  for (int i = 0; i < 100; ++i) {
    const std::int64_t before = clock.performanceCounter();
    const std::uint32_t ms = clock.milliseconds();
    const std::uint32_t ticks = clock.tickCount();
    const std::int64_t after = clock.performanceCounter();
    const auto low = static_cast<std::uint32_t>(before / 1'000'000);
    const auto span = static_cast<std::uint32_t>(after / 1'000'000 - before / 1'000'000);
    EXPECT_LE(static_cast<std::uint32_t>(ms - low), span);
    EXPECT_LE(static_cast<std::uint32_t>(ticks - low), span);
  }
}

}  // namespace
}  // namespace marivelle::platform
