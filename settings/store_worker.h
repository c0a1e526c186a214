#pragma once
// The one thread that talks to the option store for the program, so that the thread that
// draws and answers the user never waits on it for longer than it chooses to: a store held
// by another program, a full or failing disk, a file that does not answer. Writes are done
// in the order they were handed over; a value handed over again replaces the one still
// waiting, so only the newest of it is written. A write that finds the store busy is tried
// again after a pause until it is done or the program ends; one that fails otherwise is
// given up and reported.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/registry.h"

namespace marivelle::settings {

// One value to be written below a key (the key is created when it is missing).
struct StoreWrite {
  std::string key;
  platform::RegValue value;
};

// A value that was not stored, and why.
struct StoreFailure {
  std::string key;
  std::string name;
  platform::RegStatus status = platform::kRegOk;
  std::string reason;  // the store's words: "the option store /x is in use by another program"
  bool told = false;   // handed out before (by wait or takeFailures)
  bool operator==(const StoreFailure&) const = default;
};

class StoreWorker {
 public:
  using Ticket = std::uint64_t;
  enum class Outcome { Stored, Failed, Pending };
  struct Result {
    Outcome outcome = Outcome::Pending;
    std::vector<StoreFailure> failures;  // of the ticket's values, for Failed
  };

  // `retryPause` is how long a write that found the store busy waits before it is tried
  // again. The store must outlive the worker.
  StoreWorker(platform::RegistryStore& store, std::chrono::milliseconds retryPause);
  // Stops the thread once the store operation under way (if any) has returned; nothing
  // more is tried. Call finish() first to give what waits its chance.
  ~StoreWorker();
  StoreWorker(const StoreWorker&) = delete;
  StoreWorker& operator=(const StoreWorker&) = delete;

  // Runs `job` on the worker's thread, after everything handed over before it. Waits at
  // most `wait` for it to end, and says whether it did. A job that did not is still run
  // (or runs on) later: it must own what it uses.
  bool run(std::function<void(platform::RegistryStore&)> job, std::chrono::milliseconds wait);

  // Hands writes over, to be done in their order after everything handed over before.
  Ticket submit(std::vector<StoreWrite> writes);
  // Waits at most `wait` until every write of `ticket` has been done or has failed. The
  // failures given here are marked as told.
  Result wait(Ticket ticket, std::chrono::milliseconds wait);
  // Failures that nobody has been told of yet, oldest first; each is handed out once.
  std::vector<StoreFailure> takeFailures();
  // Whether writes are still waiting or under way.
  bool writing() const;
  // Whether the newest write of this value failed, or was never done.
  bool unstored(std::string_view key, std::string_view name) const;

  // Gives the worker at most `wait` more for what waits, then stops it taking anything
  // more. What was not stored: every value whose newest write failed, and those still
  // waiting (with the status that held them up). Harmless to call again: later calls
  // wait for nothing.
  std::vector<StoreFailure> finish(std::chrono::milliseconds wait);

 private:
  struct Item {
    Ticket ticket = 0;
    StoreWrite write;
    std::function<void(platform::RegistryStore&)> job;  // set for a job, else a write
  };
  using ValueId = std::pair<std::string, std::string>;  // key and name, folded

  struct Failed {
    Ticket ticket = 0;
    StoreFailure failure;
  };

  static ValueId idOf(std::string_view key, std::string_view name);
  static ValueId idOf(const StoreWrite& write) { return idOf(write.key, write.value.name); }
  void loop();
  platform::RegStatus writeOne(const StoreWrite& write);
  // Under mutex_: one item of `ticket` is done.
  void settle(Ticket ticket);
  bool idle() const { return queue_.empty() && !inFlight_; }
  // Under mutex_: the failure is handed out, and the value's entry remembers it.
  void markTold(StoreFailure& failure);
  // What is said of a write that is left when the worker stops.
  StoreFailure leftOver(const StoreWrite& write) const;

  platform::RegistryStore& store_;
  const std::chrono::milliseconds retryPause_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;     // the worker: work, or the end
  std::condition_variable settled_;  // the waiters: something was done
  std::deque<Item> queue_;
  bool inFlight_ = false;
  std::optional<StoreWrite> current_;  // the write under way
  bool finishing_ = false;
  std::chrono::steady_clock::time_point deadline_{};
  bool stopped_ = false;
  Ticket nextTicket_ = 1;
  std::map<Ticket, int> outstanding_;
  std::vector<Failed> failures_;  // not told yet, in the order they happened
  std::map<ValueId, StoreFailure> unstored_;
  // What last held the worker up on a busy store: said of what is left at the end.
  platform::RegStatus heldUpStatus_ = platform::kRegOk;
  std::string heldUpReason_;
  std::thread thread_;
};

}  // namespace marivelle::settings
