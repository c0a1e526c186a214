/*
 * Derives the counter and the millisecond clock from one atomic count, which moves only through
 * the advance calls. Milliseconds are computed anew at each reading and shifted by an offset, so
 * setting them leaves the counter alone.
 */
#include "platform/memory/manual_clock.h"

#include <algorithm>
#include <cmath>

namespace marivelle::platform {
namespace {

// The milliseconds in `counts` counter counts, truncated, as the 32-bit clock shows them.
std::uint32_t millisecondsIn(std::int64_t counts, std::int64_t frequency) {
  // Splitting off whole seconds keeps the product with 1000 small: at frequency 3, 7 counts are 2
  // seconds and rest 1, so 2000 + 333 = 2333.
  const std::int64_t whole = counts / frequency;
  const std::int64_t rest = counts % frequency;
  const std::uint64_t ms = static_cast<std::uint64_t>(whole) * 1000u +
                           static_cast<std::uint64_t>(rest * 1000 / frequency);
  return static_cast<std::uint32_t>(ms);
}

}  // namespace

ManualClock::ManualClock(std::int64_t countsPerSecond)
    : frequency_(std::max<std::int64_t>(countsPerSecond, 1)) {}

bool ManualClock::performanceFrequency(std::int64_t* countsPerSecond) const {
  if (!hasCounter_) return false;
  if (countsPerSecond) *countsPerSecond = frequency_;
  return true;
}

std::int64_t ManualClock::performanceCounter() const {
  return hasCounter_ ? counts_.load() : 0;
}

std::uint32_t ManualClock::milliseconds() const {
  return millisecondOffset_.load() + millisecondsIn(counts_.load(), frequency_);
}

double ManualClock::processCpuSeconds() const {
  return realCpu_ ? Clock::processCpuSeconds() : cpuSeconds_.load();
}

void ManualClock::advanceCounts(std::int64_t counts) {
  if (counts > 0) counts_ += counts;
}

void ManualClock::advanceMilliseconds(std::int64_t milliseconds) {
  if (milliseconds <= 0) return;
  // Whole seconds and the rest apart, so a long jump cannot overflow the product.
  advanceCounts(milliseconds / 1000 * frequency_ + milliseconds % 1000 * frequency_ / 1000);
}

void ManualClock::advanceSeconds(double seconds) {
  // The negated test turns away NaN as well as zero and negative amounts.
  if (!(seconds > 0)) return;
  const double counts = std::round(seconds * static_cast<double>(frequency_));
  // Converting a double outside the int64_t range is undefined, so larger jumps, infinity
  // included, are ignored.
  if (counts < 9.0e18) advanceCounts(static_cast<std::int64_t>(counts));
}

void ManualClock::setMilliseconds(std::uint32_t now) {
  // Unsigned wrap is intended: with 5000 ms elapsed and `now` 1000, the offset is 2^32 - 4000, and
  // adding 5000 reads 1000.
  millisecondOffset_ = now - millisecondsIn(counts_.load(), frequency_);
}

void ManualClock::setProcessCpuSeconds(double seconds) {
  cpuSeconds_ = seconds;
}

}  // namespace marivelle::platform
