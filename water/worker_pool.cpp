#include "water/worker_pool.h"

namespace marivelle::water {

void WorkerPool::start(std::array<BandTask, kWorkerGroups> tasks) {
  stop();
  tasks_ = std::move(tasks);
  stopping_.store(false, std::memory_order_relaxed);
  for (auto& group : workers_)
    for (auto& worker : group) worker = std::make_unique<Worker>();
  auto launch = [this](int group, int band) {
    Worker& w = *workers_[group][band];
    w.thread = std::thread([this, &w, group, band] { workerLoop(w, group, band); });
  };
  for (int band = 0; band < kBandsPerGroup; ++band) launch(0, band);
  for (int band = 0; band < kBandsPerGroup; ++band) launch(1, band);
  for (int band = 0; band < kBandsPerGroup; ++band) {
    launch(2, band);
    launch(3, band);
  }
  running_ = true;
}

void WorkerPool::workerLoop(Worker& self, int group, int band) {
  std::uint32_t seen = 0;
  for (;;) {
    self.wake.wait(seen, std::memory_order_acquire);
    seen = self.wake.load(std::memory_order_acquire);
    // Checked before any buffer is touched: at shutdown the buffers may already be gone.
    if (stopping_.load(std::memory_order_acquire)) return;
    tasks_[group](band);
    self.done.store(true, std::memory_order_release);
  }
}

void WorkerPool::runGroup(WorkerGroup group) {
  if (!running_) return;
  auto& bands = workers_[static_cast<int>(group)];
  for (auto& w : bands) {
    w->wake.fetch_add(1, std::memory_order_release);
    w->wake.notify_one();
  }
  // The passes take a few milliseconds at most; yielding keeps the latency of each one low
  // without burning a core the workers need.
  for (auto& w : bands)
    while (!w->done.load(std::memory_order_acquire)) std::this_thread::yield();
  for (auto& w : bands) w->done.store(false, std::memory_order_relaxed);
}

void WorkerPool::stop() {
  if (!running_) return;
  stopping_.store(true, std::memory_order_release);
  for (auto& group : workers_)
    for (auto& w : group) {
      w->wake.fetch_add(1, std::memory_order_release);
      w->wake.notify_one();
    }
  for (auto& group : workers_)
    for (auto& w : group) {
      if (w->thread.joinable()) w->thread.join();
      w.reset();
    }
  running_ = false;
}

}  // namespace marivelle::water
