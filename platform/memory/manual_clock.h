#pragma once
// A clock that moves only when told: tests and the headless renderer advance it by hand (or
// let the in-memory window system advance it at every sleep), so every reading is known. One
// time line feeds the counter, the millisecond clock and the tick count; the counter can
// be taken away to exercise the millisecond fallback, and the millisecond clock can be set
// near its wrap.

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace marivelle::platform {

class ManualClock : public Clock {
 public:
  // `countsPerSecond` must be positive; it is clamped to at least 1.
  explicit ManualClock(std::int64_t countsPerSecond = 1'000'000'000);

  bool performanceFrequency(std::int64_t* countsPerSecond) const override;
  std::int64_t performanceCounter() const override;
  std::uint32_t milliseconds() const override;
  std::uint32_t tickCount() const override { return milliseconds(); }
  // What setProcessCpuSeconds last gave (0 at first), so statistics are deterministic; or
  // the process's real CPU time once useRealProcessCpuTime is on.
  double processCpuSeconds() const override;

  void setHasPerformanceCounter(bool has) { hasCounter_ = has; }
  std::int64_t countsPerSecond() const { return frequency_; }
  // The time line itself in counts, whether or not the counter is offered.
  std::int64_t counts() const { return counts_.load(); }

  // Time moves forward by whole counter counts, milliseconds or seconds (rounded to the
  // nearest count). Negative amounts are ignored: time never runs back.
  void advanceCounts(std::int64_t counts);
  void advanceMilliseconds(std::int64_t milliseconds);
  void advanceSeconds(double seconds);
  // The millisecond clock reads `now` from here on (the counter is not moved), so a test
  // can start just before the 32-bit wrap.
  void setMilliseconds(std::uint32_t now);
  void setProcessCpuSeconds(double seconds);
  // For a headless run whose statistics should measure the real work.
  void useRealProcessCpuTime(bool real) { realCpu_ = real; }

 private:
  const std::int64_t frequency_;
  std::atomic<bool> hasCounter_{true};
  std::atomic<std::int64_t> counts_{0};
  std::atomic<std::uint32_t> millisecondOffset_{0};
  std::atomic<double> cpuSeconds_{0};
  std::atomic<bool> realCpu_{false};
};

}  // namespace marivelle::platform
