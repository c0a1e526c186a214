#pragma once
// The frame's clocks on the monotonic clock: it never jumps when the user or NTP sets the
// time, so frame times and timeouts stay sane across such changes.

#include <cstdint>

#include "platform/clock.h"

namespace marivelle::platform {

class SteadyClock final : public Clock {
 public:
  // Always true: the counter counts nanoseconds.
  bool performanceFrequency(std::int64_t* countsPerSecond) const override;
  std::int64_t performanceCounter() const override;
  std::uint32_t milliseconds() const override;
  std::uint32_t tickCount() const override;
};

}  // namespace marivelle::platform
