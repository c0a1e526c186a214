#include "water/worker_pool.h"

#include <algorithm>
#include <system_error>

namespace marivelle::water {

int WorkerPool::defaultThreadCount() {
  // Beyond four the passes are bound by memory, not by arithmetic: more threads only add
  // the time they wait for it to every frame's CPU.
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : static_cast<int>(std::min(processors, 4u));
}

WorkerPool::WorkerPool(int threads) : threads_(std::max(threads, 1)) {}

void WorkerPool::setActiveThreads(int count) {
  active_ = std::clamp(count, 1, threads_);
}

void WorkerPool::ensureWorkers(int count) {
  while (static_cast<int>(workers_.size()) < count) {
    auto worker = std::make_unique<Worker>();
    const int index = static_cast<int>(workers_.size()) + 1;
    Worker& w = *worker;
    try {
      w.thread = std::thread([this, &w, index] { workerLoop(w, index); });
    } catch (const std::system_error&) {
      return;  // the frame thread does this worker's share
    }
    workers_.push_back(std::move(worker));
  }
}

void WorkerPool::runShare(int thread) {
  for (int part = thread; part < parts_; part += shares_) (*task_)(part);
}

void WorkerPool::workerLoop(Worker& self, int index) {
  std::uint32_t seen = 0;
  for (;;) {
    self.wake.wait(seen, std::memory_order_acquire);
    seen = self.wake.load(std::memory_order_acquire);
    // Checked before any buffer is touched: at shutdown the buffers may already be gone.
    if (stopping_.load(std::memory_order_acquire)) return;
    if (index < shares_) runShare(index);
    if (unfinished_.fetch_sub(1, std::memory_order_acq_rel) == 1) unfinished_.notify_one();
  }
}

void WorkerPool::run(int parts, const PartTask& task) {
  if (parts <= 0) return;
  ensureWorkers(std::min(active_, parts) - 1);
  const int workers = std::min({static_cast<int>(workers_.size()), active_ - 1, parts - 1});
  task_ = &task;
  parts_ = parts;
  shares_ = workers + 1;
  unfinished_.store(workers, std::memory_order_relaxed);
  for (int i = 0; i < workers; ++i) {
    workers_[i]->wake.fetch_add(1, std::memory_order_release);
    workers_[i]->wake.notify_one();
  }
  runShare(0);
  // What is left of the others' parts is waited for asleep, not by spinning on a core
  // they may need.
  for (int left = unfinished_.load(std::memory_order_acquire); left != 0;
       left = unfinished_.load(std::memory_order_acquire))
    unfinished_.wait(left, std::memory_order_acquire);
  task_ = nullptr;
}

void WorkerPool::stop() {
  if (workers_.empty()) return;
  stopping_.store(true, std::memory_order_release);
  for (auto& w : workers_) {
    w->wake.fetch_add(1, std::memory_order_release);
    w->wake.notify_one();
  }
  for (auto& w : workers_)
    if (w->thread.joinable()) w->thread.join();
  workers_.clear();
  stopping_.store(false, std::memory_order_relaxed);
}

}  // namespace marivelle::water
