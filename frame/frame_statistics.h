#pragma once
// The MARIVELLE_DEBUG line, once a second of the millisecond clock: the frames drawn in that
// second (in desktop mode: the overlays shown), the process CPU time of the second, and the shares
// of it spent in the engine (AdvanceFrame), in drawing (DrawFrame) and in presenting.

#include <cstdint>
#include <optional>
#include <ostream>

#include "platform/clock.h"

namespace marivelle::frame {

class FrameStatistics {
 public:
  FrameStatistics(const platform::Clock& clock, std::ostream& out) : clock_(clock), out_(out) {}

  // The CPU clock, for the caller to measure its phases with.
  double cpuNow() const { return clock_.processCpuSeconds(); }
  // One rendering step, by the CPU clock's readings at its start and after each phase;
  // prints the line when a second has passed since the previous one (or since the first
  // step began).
  void addStep(bool drew, double started, double advanced, double drawn, double presented);

 private:
  void startSecond(std::uint32_t now, double cpu);

  const platform::Clock& clock_;
  std::ostream& out_;
  std::optional<std::uint32_t> secondStart_;
  double cpuAtStart_ = 0;
  int frames_ = 0;
  double engine_ = 0, draw_ = 0, present_ = 0;
};

}  // namespace marivelle::frame
