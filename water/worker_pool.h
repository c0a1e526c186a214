#pragma once
// Sixteen worker threads, four per pass (propagation, smoothing, plain and blended
// refraction), one row band each. Workers run only while the frame thread waits for their
// group, so the passes need no locks: a band writes only its own rows.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace marivelle::water {

enum class WorkerGroup : int { Propagation = 0, Smoothing = 1, Refraction = 2, Blend = 3 };
inline constexpr int kWorkerGroups = 4;
inline constexpr int kBandsPerGroup = 4;

class WorkerPool {
 public:
  // The work of one band of a group; called on the group's worker for that band.
  using BandTask = std::function<void(int band)>;

  WorkerPool() = default;
  ~WorkerPool() { stop(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Starts the sixteen workers: propagation bands 0..3, smoothing bands 0..3, then per band
  // a plain and a blended refraction worker. A pool that is already running is stopped
  // first, so exactly one set of workers ever serves the passes.
  void start(std::array<BandTask, kWorkerGroups> tasks);
  // Wakes the group's four workers and returns once all four bands are done; their writes
  // are visible to the caller then. Does nothing when the pool is not running.
  void runGroup(WorkerGroup group);
  // Wakes and joins every worker. Harmless when not running.
  void stop();
  bool running() const { return running_; }

 private:
  struct Worker {
    std::atomic<std::uint32_t> wake{0};  // bumped once per job, so a wake before the wait is kept
    std::atomic<bool> done{false};
    std::thread thread;
  };
  void workerLoop(Worker& self, int group, int band);

  std::array<BandTask, kWorkerGroups> tasks_;
  // [group][band]; held by pointer because atomics cannot move.
  std::array<std::array<std::unique_ptr<Worker>, kBandsPerGroup>, kWorkerGroups> workers_{};
  std::atomic<bool> stopping_{false};
  bool running_ = false;
};

}  // namespace marivelle::water
