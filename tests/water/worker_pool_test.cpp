#include "water/worker_pool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

namespace marivelle::water {
namespace {

int threadsInProcess() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST(WorkerPool, EachGroupRunsItsFourBandsOnceAndTheirWritesAreVisible) {
  WorkerPool pool;
  // Plain, unsynchronised writes: the pool's completion flags must make them visible.
  std::array<std::array<int, kBandsPerGroup>, kWorkerGroups> runs{};
  std::array<std::array<std::thread::id, kBandsPerGroup>, kWorkerGroups> ran_on{};
  std::array<WorkerPool::BandTask, kWorkerGroups> tasks;
  for (int g = 0; g < kWorkerGroups; ++g)
    tasks[g] = [&, g](int band) {
      ++runs[g][band];
      ran_on[g][band] = std::this_thread::get_id();
    };
  pool.start(tasks);
  ASSERT_TRUE(pool.running());

  for (int round = 1; round <= 50; ++round) {
    for (int g = 0; g < kWorkerGroups; ++g) {
      pool.runGroup(static_cast<WorkerGroup>(g));
      for (int b = 0; b < kBandsPerGroup; ++b) ASSERT_EQ(runs[g][b], round) << g << "/" << b;
    }
  }
  std::set<std::thread::id> distinct;
  for (auto& group : ran_on)
    for (auto id : group) distinct.insert(id);
  EXPECT_EQ(distinct.size(), 16u) << "one thread per band and group";
  EXPECT_EQ(distinct.count(std::this_thread::get_id()), 0u);
}

TEST(WorkerPool, OnlyTheGroupAskedForRuns) {
  WorkerPool pool;
  std::array<int, kWorkerGroups> runs{};
  std::mutex m;
  std::array<WorkerPool::BandTask, kWorkerGroups> tasks;
  for (int g = 0; g < kWorkerGroups; ++g)
    tasks[g] = [&, g](int) {
      std::lock_guard lock(m);
      ++runs[g];
    };
  pool.start(tasks);
  pool.runGroup(WorkerGroup::Smoothing);
  pool.runGroup(WorkerGroup::Blend);
  pool.runGroup(WorkerGroup::Blend);
  EXPECT_EQ(runs, (std::array<int, kWorkerGroups>{0, 4, 0, 8}));
}

TEST(WorkerPool, StartingAgainReplacesTheWorkersAndStopJoinsThemAll) {
  WorkerPool pool;
  int calls = 0;
  std::array<WorkerPool::BandTask, kWorkerGroups> tasks;
  for (auto& t : tasks)
    t = [&](int band) {
      if (band == 0) ++calls;  // only one band writes: the others run at the same time
    };
  // A first run lets a sanitizer start its own helper threads before anything is counted.
  pool.start(tasks);
  pool.stop();
  const int before = threadsInProcess();
  for (int cycle = 0; cycle < 200; ++cycle) {
    pool.start(tasks);  // restarts a running pool, as every device restore does
    ASSERT_EQ(threadsInProcess(), before + 16) << "cycle " << cycle;
    if (cycle % 3 == 0) pool.runGroup(WorkerGroup::Propagation);
    if (cycle % 5 == 0) pool.stop();
  }
  pool.stop();
  pool.stop();
  EXPECT_EQ(threadsInProcess(), before);
  EXPECT_EQ(calls, 67);
}

TEST(WorkerPool, AStoppedPoolRunsNothing) {
  WorkerPool pool;
  bool ran = false;
  pool.runGroup(WorkerGroup::Refraction);
  std::array<WorkerPool::BandTask, kWorkerGroups> tasks;
  for (auto& t : tasks) t = [&](int) { ran = true; };
  pool.start(tasks);
  pool.stop();
  pool.runGroup(WorkerGroup::Refraction);
  EXPECT_FALSE(ran) << "workers woken by the stop end without running their band";
  EXPECT_FALSE(pool.running());
}

}  // namespace
}  // namespace marivelle::water
