#pragma once
// The time base of the rendering step: the application time (seconds since the first Start,
// paused intervals left out) and the time since the previous step. It reads the
// high-resolution counter, or the 32-bit millisecond clock where there is none (decided at
// the first command). Stopping and starting it is how pausing works. One thread uses it.

#include <cstdint>

#include "platform/clock.h"

namespace marivelle::frame {

enum class ClockCommand { Start, Stop, AbsoluteTime, AppTime, ElapsedTime };

class FrameClock {
 public:
  explicit FrameClock(const platform::Clock& clock) : clock_(clock) {}

  // Seconds: the reading of AbsoluteTime, AppTime and ElapsedTime; 0 for Start and Stop.
  double operator()(ClockCommand command);

  bool stopped() const { return stopped_; }

 private:
  // The counter path keeps counts, the fallback path seconds; each its own set of fields.
  template <class T>
  struct Times {
    T baseTime{};
    T stopTime{};
    T lastElapsedTime{};
  };
  template <class T, class ToSeconds>
  double run(Times<T>& times, ClockCommand command, T current, ToSeconds toSeconds);

  const platform::Clock& clock_;
  bool decided_ = false;
  bool useCounter_ = false;
  std::int64_t countsPerSecond_ = 0;
  Times<std::int64_t> counts_;
  Times<double> seconds_;
  bool stopped_ = true;
};

}  // namespace marivelle::frame
