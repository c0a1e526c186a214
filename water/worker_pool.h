#pragma once
// The threads that run the heavy passes of a frame. A pass is cut into parts (bands of
// rows) that are independent of each other; the frame thread runs the first part itself
// and the workers the others, so no thread spins while another works, and the frame
// thread sleeps in the kernel only for what is left of the slowest part. A part's rows
// come out the same whichever thread runs it, so the size of the pool never changes a
// pixel: it is chosen for the machine (at most four threads, never more than it has).
//
// Workers are started at the first pass that needs them and wait between passes; they run
// only while the frame thread waits for their pass, so the passes need no locks.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace marivelle::water {

class WorkerPool {
 public:
  // The work of one part of a pass.
  using PartTask = std::function<void(int part)>;

  // At most this many threads, the frame thread included; 1 runs every pass on the caller.
  explicit WorkerPool(int threads = defaultThreadCount());
  ~WorkerPool() { stop(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs task(0) .. task(parts - 1) and returns once all are done; their writes are visible
  // to the caller then. The caller runs part 0 (and every threads-th part after it); a
  // worker that cannot be started leaves its parts to the caller.
  void run(int parts, const PartTask& task);
  // Wakes and joins every worker; the next run starts them again.
  void stop();

  int threads() const { return threads_; }
  // The passes from now on run on this many of the threads (1 .. threads()); all of them
  // until told otherwise.
  void setActiveThreads(int count);
  int activeThreads() const { return active_; }
  // Workers running now (started by earlier passes).
  int startedWorkers() const { return static_cast<int>(workers_.size()); }

  // Four, or as many as the machine has processors when it has fewer.
  static int defaultThreadCount();

 private:
  struct Worker {
    std::atomic<std::uint32_t> wake{0};  // bumped once per pass, so a wake before the wait is kept
    std::thread thread;
  };
  void ensureWorkers(int count);
  void workerLoop(Worker& self, int index);
  void runShare(int thread);

  const int threads_;
  int active_ = threads_;
  std::vector<std::unique_ptr<Worker>> workers_;
  // The pass being run; set before the workers are woken, read by them after.
  const PartTask* task_ = nullptr;
  int parts_ = 0;
  int shares_ = 0;  // threads taking part in the pass
  std::atomic<int> unfinished_{0};
  std::atomic<bool> stopping_{false};
};

}  // namespace marivelle::water
