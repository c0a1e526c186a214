#include "water/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

namespace marivelle::water {
namespace {

int threadsInProcess() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

// A joined thread may stay listed for a moment while the system finishes it: the count is
// waited for (10 s at most) until it comes down to `expected`.
int threadsSettledTo(int expected) {
  int n = threadsInProcess();
  for (int i = 0; i < 10000 && n > expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    n = threadsInProcess();
  }
  return n;
}

// The count once it has stayed the same for 50 ms (10 s at most): joined threads have left
// the list and nothing else is starting.
int threadsSettled() {
  int n = threadsInProcess();
  for (int steady = 0, i = 0; steady < 50 && i < 10000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int now = threadsInProcess();
    steady = now == n ? steady + 1 : 0;
    n = now;
  }
  return n;
}

TEST(WorkerPool, EveryPartRunsOnceAndItsWritesAreVisibleToTheCaller) {
  struct Case {
    int threads, parts, distinctThreads;
  };
  // The caller always takes a share; a pass never uses more threads than it has parts.
  const Case cases[] = {{1, 4, 1}, {2, 4, 2}, {4, 4, 4}, {4, 2, 2}, {3, 7, 3}, {8, 16, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.parts << " parts");
    WorkerPool pool(c.threads);
    // Plain, unsynchronised writes: the pool's completion must make them visible.
    std::vector<int> runs(static_cast<std::size_t>(c.parts), 0);
    std::vector<std::thread::id> ranOn(static_cast<std::size_t>(c.parts));
    for (int round = 1; round <= 50; ++round) {
      pool.run(c.parts, [&](int part) {
        ++runs[static_cast<std::size_t>(part)];
        ranOn[static_cast<std::size_t>(part)] = std::this_thread::get_id();
      });
      for (int p = 0; p < c.parts; ++p) ASSERT_EQ(runs[static_cast<std::size_t>(p)], round) << p;
    }
    const std::set<std::thread::id> distinct(ranOn.begin(), ranOn.end());
    EXPECT_EQ(static_cast<int>(distinct.size()), c.distinctThreads);
    EXPECT_EQ(ranOn[0], std::this_thread::get_id()) << "the caller runs the first part itself";
  }
}

TEST(WorkerPool, RunsItsPassesOnTheThreadsItIsToldToUse) {
  WorkerPool pool(4);
  for (const int active : {1, 2, 4, 3, 9, 0}) {
    SCOPED_TRACE(testing::Message() << active << " threads asked for");
    pool.setActiveThreads(active);
    const int expected = std::clamp(active, 1, 4);
    EXPECT_EQ(pool.activeThreads(), expected);
    std::vector<int> runs(8, 0);
    std::vector<std::thread::id> ranOn(8);
    pool.run(8, [&](int part) {
      ++runs[static_cast<std::size_t>(part)];
      ranOn[static_cast<std::size_t>(part)] = std::this_thread::get_id();
    });
    EXPECT_EQ(runs, std::vector<int>(8, 1));
    EXPECT_EQ(static_cast<int>(std::set<std::thread::id>(ranOn.begin(), ranOn.end()).size()),
              expected);
  }
}

TEST(WorkerPool, StartsOnlyTheWorkersAPassUsesAndStopJoinsThemAll) {
  // A first pool lets a sanitizer start its own helper threads before anything is counted.
  WorkerPool(4).run(4, [](int) {});
  const int before = threadsSettled();
  WorkerPool pool(4);
  EXPECT_EQ(pool.startedWorkers(), 0) << "none before a pass needs them";
  pool.run(2, [](int) {});
  EXPECT_EQ(pool.startedWorkers(), 1);
  EXPECT_EQ(threadsInProcess(), before + 1);
  for (int cycle = 0; cycle < 100; ++cycle) {
    pool.run(4, [](int) {});
    ASSERT_EQ(threadsSettledTo(before + 3), before + 3) << "cycle " << cycle;
    if (cycle % 7 == 0) pool.stop();
  }
  pool.stop();
  pool.stop();
  EXPECT_EQ(threadsSettledTo(before), before);
  int ran = 0;
  pool.run(1, [&](int) { ++ran; });
  EXPECT_EQ(ran, 1) << "a stopped pool runs again";
}

TEST(WorkerPool, SizesItselfToTheMachine) {
  const int n = WorkerPool::defaultThreadCount();
  EXPECT_GE(n, 1);
  EXPECT_LE(n, 4);
  const unsigned processors = std::thread::hardware_concurrency();
  if (processors > 0) {
    EXPECT_LE(n, static_cast<int>(processors));
  }
}

}  // namespace
}  // namespace marivelle::water
