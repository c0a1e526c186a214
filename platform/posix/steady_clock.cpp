/*
 * Each call takes a fresh CLOCK_MONOTONIC reading as whole nanoseconds: the performance counter
 * returns it unchanged, and the two millisecond calls divide it and keep the low 32 bits, which
 * wrap after about 49.7 days.
 */
#include "platform/posix/steady_clock.h"

#include <time.h>

namespace marivelle::platform {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

std::int64_t monotonicNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // The cast comes first so the multiplication is done in 64 bits whatever the width of tv_sec.
  return static_cast<std::int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

// Truncated to 32 bits on purpose: callers expect the millisecond clock to wrap.
std::uint32_t monotonicMilliseconds() { return static_cast<std::uint32_t>(monotonicNanoseconds() / 1'000'000); }

}  // namespace

bool SteadyClock::performanceFrequency(std::int64_t* countsPerSecond) const {
  if (countsPerSecond != nullptr) *countsPerSecond = kNanosecondsPerSecond;
  return true;
}

std::int64_t SteadyClock::performanceCounter() const { return monotonicNanoseconds(); }
std::uint32_t SteadyClock::milliseconds() const { return monotonicMilliseconds(); }
std::uint32_t SteadyClock::tickCount() const { return monotonicMilliseconds(); }

}  // namespace marivelle::platform
