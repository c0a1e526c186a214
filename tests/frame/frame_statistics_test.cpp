/*
 * Checks the CPU report that a frame writes about once a second. The first test feeds steps with
 * made-up CPU marks and compares the exact line; the second runs a whole frame and looks only at
 * whether the debug switch lets something through.
 */
#include "frame/frame_statistics.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/memory/manual_clock.h"
#include "tests/frame/frame_fixture.h"

namespace marivelle::frame {
namespace {

TEST(FrameStatistics, PrintsOneLineASecondWithTheShareOfEachPhase) {
  platform::ManualClock clock;
  clock.advanceSeconds(1);
  std::ostringstream out;
  FrameStatistics stats(clock, out);
  double cpu = 0;
  // 50 steps of 20 ms, each costing 4 ms of CPU: 2 in the engine, 1 drawing, 0.4 presenting
  // and 0.6 elsewhere.
  for (int i = 0; i < 50; ++i) {
    const double start = cpu;
    stats.addStep(true, start, start + 0.002, start + 0.003, start + 0.0034);
    cpu += 0.004;
    clock.setProcessCpuSeconds(cpu);
    clock.advanceMilliseconds(20);
  }
  EXPECT_EQ(out.str(), "") << "not a whole second yet";
  // The fiftieth step came at 980 ms, too early for a line. This one comes at 1000 ms and prints
  // it; passing false keeps it out of the 50 frames.
  stats.addStep(false, cpu, cpu, cpu, cpu);
  EXPECT_EQ(out.str(), "marivelle: 50 frames, 0.200 s CPU: engine 50%, draw 25%, present 10%\n");
}

TEST(FrameStatistics, AreWrittenOnlyWhereDiagnosticsAreAskedFor) {
  for (const bool debug : {true, false}) {
    testing::FakeSystem sys;
    sys.debug = debug;
    PlatformServices services = sys.services("m /t");
    testing::RecordingFrame frame(services);
    frame.Startup();
    frame.SetUpDrawTargets();
    // 120 steps of 10 ms make 1.2 s, enough to pass the one-second mark.
    for (int i = 0; i < 120; ++i) {
      sys.clock.advanceMilliseconds(10);
      frame.RenderStep();
    }
    EXPECT_EQ(!sys.diagnostics.str().empty(), debug);
  }
}

}  // namespace
}  // namespace marivelle::frame
