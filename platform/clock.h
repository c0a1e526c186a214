#pragma once
// The clocks the frame reads: a high-resolution counter, the millisecond clock and the tick
// count. The real one is the monotonic clock; tests advance one in memory by hand.

#include <cstdint>
#include <ctime>

namespace marivelle::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Counts per second; false when there is no high-resolution counter.
  virtual bool performanceFrequency(std::int64_t* countsPerSecond) const = 0;
  virtual std::int64_t performanceCounter() const = 0;
  // Milliseconds since an arbitrary start, wrapping after about 49.7 days.
  virtual std::uint32_t milliseconds() const = 0;
  // The tick count used to seed the random source.
  virtual std::uint32_t tickCount() const = 0;
  // CPU time the whole process (all its threads) has used so far, in seconds. Only the
  // MARIVELLE_DEBUG statistics read it; std::clock measures exactly this on Linux.
  virtual double processCpuSeconds() const {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
  }
};

}  // namespace marivelle::platform
