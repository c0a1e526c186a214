/*
 * Adds up the CPU time of each step by phase and, once a second, prints the totals as shares of
 * the process's CPU time, then starts over.
 */
#include "frame/frame_statistics.h"

#include <cstdio>

namespace marivelle::frame {

void FrameStatistics::startSecond(std::uint32_t now, double cpu) {
  secondStart_ = now;
  cpuAtStart_ = cpu;
  frames_ = 0;
  engine_ = draw_ = present_ = 0;
}

void FrameStatistics::addStep(bool drew, double started, double advanced, double drawn,
                              double presented) {
  const std::uint32_t now = clock_.milliseconds();
  if (!secondStart_) startSecond(now, started);
  if (drew) ++frames_;
  engine_ += advanced - started;
  draw_ += drawn - advanced;
  present_ += presented - drawn;
  // Unsigned subtraction survives the clock's wrap: from 4294967000 to 704 is 1000.
  if (now - *secondStart_ < 1000) return;

  const double cpuNow = clock_.processCpuSeconds();
  const double cpu = cpuNow - cpuAtStart_;
  // Without CPU time in the interval the shares are 0, not a division by zero.
  const auto share = [cpu](double part) { return cpu > 0 ? 100.0 * part / cpu : 0.0; };
  char line[160];
  std::snprintf(line, sizeof line,
                "marivelle: %d frames, %.3f s CPU: engine %.0f%%, draw %.0f%%, present %.0f%%\n",
                frames_, cpu, share(engine_), share(draw_), share(present_));
  out_ << line << std::flush;
  startSecond(now, cpuNow);
}

}  // namespace marivelle::frame
