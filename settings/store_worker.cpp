/*
 * Runs store operations on one thread, fed through a queue. submit and run append items and signal
 * wake_; loop takes them from the front and calls settle, which counts down the ticket in
 * outstanding_ and signals settled_ for those waiting. A ticket absent from outstanding_ counts as
 * done. Failures go to two places: failures_ holds them until wait or takeFailures hands them out,
 * while unstored_ keeps the latest one per value until that value is written. mutex_ guards this
 * state and is released around store calls, so a slow store does not block callers.
 */
#include "settings/store_worker.h"

#include <algorithm>
#include <utility>

#include "store/registry_messages.h"

namespace marivelle::settings {
namespace {

using platform::RegStatus;

// Names in a store match without regard to ASCII case.
std::string fold(std::string_view text) {
  // Bytes outside A to Z pass unchanged and no locale is involved, so "Rain" and "RAIN" both give
  // "rain".
  std::string folded(text);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

}  // namespace

// The thread starts using the other members at once, so thread_ must remain the last member
// declared: members are initialized in declaration order.
StoreWorker::StoreWorker(platform::RegistryStore& store, std::chrono::milliseconds retryPause)
    : store_(store), retryPause_(retryPause), thread_([this] { loop(); }) {}

StoreWorker::~StoreWorker() {
  {
    // Setting the flag under the mutex keeps the worker from testing its condition and falling
    // asleep just before the notification. The lock is dropped before join because loop() needs it
    // to get out.
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

StoreWorker::ValueId StoreWorker::idOf(std::string_view key, std::string_view name) {
  return {fold(key), fold(name)};
}

// One call accounts for one item, so a ticket with three writes is done after the third. Waiters
// are woken even when the ticket has items left, because finish() watches idle() and not a ticket.
void StoreWorker::settle(Ticket ticket) {
  const auto it = outstanding_.find(ticket);
  if (it != outstanding_.end() && --it->second <= 0) outstanding_.erase(it);
  settled_.notify_all();
}

// Runs without mutex_ and so touches only store_ and its argument. The second attempt is made
// once, and only after the key was created; a failed createKey is returned as the result.
RegStatus StoreWorker::writeOne(const StoreWrite& write) {
  const platform::RegValue& v = write.value;
  RegStatus status = store_.setValue(write.key, v.name, v.type, v.data);
  if (status == platform::kRegKeyDeleted) {
    // A first write, or the key was deleted behind the program's back: it is made anew.
    status = store_.createKey(write.key);
    if (status == platform::kRegOk) status = store_.setValue(write.key, v.name, v.type, v.data);
  }
  return status;
}

void StoreWorker::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
    // Stopping wins over a filled queue: items left there are not run, and finish() reports the
    // writes among them.
    if (stopped_) return;
    // The item leaves the queue before the lock is released, so submit() can erase queue entries
    // without disturbing the one being worked on. inFlight_ keeps idle() false meanwhile.
    Item item = std::move(queue_.front());
    queue_.pop_front();
    inFlight_ = true;
    if (item.job) {
      lock.unlock();
      item.job(store_);
      lock.lock();
      inFlight_ = false;
      settle(item.ticket);
      continue;
    }
    // A copy, visible to writing(), unstored() and finish() while the store call runs unlocked.
    // The item itself is kept for a possible retry.
    current_ = item.write;
    lock.unlock();
    const RegStatus status = writeOne(item.write);
    // The text is made before locking again because describeStoreFailure is handed the store as
    // well.
    std::string reason =
        status == platform::kRegOk ? std::string() : store::describeStoreFailure(store_, status);
    lock.lock();
    inFlight_ = false;
    current_.reset();
    const ValueId id = idOf(item.write);

    if (status == platform::kRegBusy) {
      heldUpStatus_ = status;
      heldUpReason_ = std::move(reason);
      // While this write was under way it was not in queue_, so submit() could not replace it. A
      // newer write of the same value is therefore looked for here, and if there is one the older
      // is dropped and its ticket settled.
      const bool replaced = std::any_of(queue_.begin(), queue_.end(), [&](const Item& queued) {
        return !queued.job && idOf(queued.write) == id;
      });
      if (replaced) {
        settle(item.ticket);
      } else {
        // Still the oldest write: nothing after it may overtake it.
        queue_.push_front(std::move(item));
      }
      // Only stopped_ ends the pause early; new submissions do not. During finish() the pause is
      // cut to the deadline: with a pause of 500 ms and 200 ms left, it lasts 200 ms.
      auto until = std::chrono::steady_clock::now() + retryPause_;
      if (finishing_ && deadline_ < until) until = deadline_;
      wake_.wait_until(lock, until, [this] { return stopped_; });
      continue;
    }

    // Any result other than busy shows that the store answered, so leftOver() must no longer give
    // the earlier hold-up as the reason.
    heldUpStatus_ = platform::kRegOk;
    heldUpReason_.clear();
    if (status == platform::kRegOk) {
      unstored_.erase(id);
    } else {
      StoreFailure failure{item.write.key, item.write.value.name, status, std::move(reason), false};
      // The copy into unstored_ comes first, since the next line moves the failure away.
      unstored_[id] = failure;
      failures_.push_back({item.ticket, std::move(failure)});
    }
    settle(item.ticket);
  }
}

void StoreWorker::markTold(StoreFailure& failure) {
  failure.told = true;
  const auto it = unstored_.find(idOf(failure.key, failure.name));
  // The entry may by now describe a later failure of the same value. One with a different status
  // is left unmarked, as nobody has heard of it.
  if (it != unstored_.end() && it->second.status == failure.status) it->second.told = true;
}

bool StoreWorker::run(std::function<void(platform::RegistryStore&)> job,
                      std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (stopped_) return false;
  const Ticket ticket = nextTicket_++;
  Item item;
  item.ticket = ticket;
  item.job = std::move(job);
  queue_.push_back(std::move(item));
  // Counted before the wait releases the mutex: without this entry the condition below would hold
  // at once and the job would pass as ended.
  outstanding_[ticket] = 1;
  wake_.notify_all();
  return settled_.wait_for(lock, wait, [&] { return outstanding_.count(ticket) == 0; });
}

StoreWorker::Ticket StoreWorker::submit(std::vector<StoreWrite> writes) {
  std::lock_guard lock(mutex_);
  const Ticket ticket = nextTicket_++;
  // An empty batch leaves no count behind, so wait() on its ticket returns Stored at once.
  if (writes.empty()) return ticket;
  if (stopped_) {
    // The run is ending: nothing is written any more, and the caller hears so at once.
    for (StoreWrite& write : writes) {
      StoreFailure failure = leftOver(write);
      unstored_[idOf(write)] = failure;
      failures_.push_back({ticket, std::move(failure)});
    }
    return ticket;
  }
  for (StoreWrite& write : writes) {
    const ValueId id = idOf(write);
    // An older waiting write of the value is removed and its ticket settled, so its waiters are
    // not left hanging. The new one goes to the back, behind whatever was queued in between; jobs
    // are never replaced.
    for (auto it = queue_.begin(); it != queue_.end();) {
      if (!it->job && idOf(it->write) == id) {
        const Ticket replaced = it->ticket;
        it = queue_.erase(it);
        settle(replaced);
      } else {
        ++it;
      }
    }
    Item item;
    item.ticket = ticket;
    item.write = std::move(write);
    queue_.push_back(std::move(item));
    // If a batch names one value twice, the first write raises the count to 1, the second removes
    // it and settles it to 0, and this line makes it 1 again. The lock is held throughout, so no
    // waiter sees the gap.
    ++outstanding_[ticket];
  }
  wake_.notify_all();
  return ticket;
}

// On a timeout the failures stay where they are for a later wait() or takeFailures(). Otherwise
// the outcome is judged by the failures still held for this ticket.
StoreWorker::Result StoreWorker::wait(Ticket ticket, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  Result result;
  if (!settled_.wait_for(lock, wait, [&] { return outstanding_.count(ticket) == 0; })) {
    result.outcome = Outcome::Pending;
    return result;
  }
  for (auto it = failures_.begin(); it != failures_.end();) {
    if (it->ticket != ticket) {
      ++it;
      continue;
    }
    // Marking precedes the copy so that the caller's failure has told set.
    markTold(it->failure);
    result.failures.push_back(it->failure);
    it = failures_.erase(it);
  }
  result.outcome = result.failures.empty() ? Outcome::Stored : Outcome::Failed;
  return result;
}

std::vector<StoreFailure> StoreWorker::takeFailures() {
  std::lock_guard lock(mutex_);
  std::vector<StoreFailure> taken;
  for (Failed& failed : failures_) {
    // markTold needs the key and name, so it comes before the move. unstored_ keeps its entry, and
    // finish() will list the value again.
    markTold(failed.failure);
    taken.push_back(std::move(failed.failure));
  }
  failures_.clear();
  return taken;
}

// Jobs do not count. A write pausing for a busy store is back in queue_, so it does.
bool StoreWorker::writing() const {
  std::lock_guard lock(mutex_);
  return std::any_of(queue_.begin(), queue_.end(), [](const Item& item) { return !item.job; }) ||
         current_.has_value();
}

bool StoreWorker::unstored(std::string_view key, std::string_view name) const {
  std::lock_guard lock(mutex_);
  const ValueId id = idOf(key, name);
  if (unstored_.count(id)) return true;
  if (current_ && idOf(*current_) == id) return true;
  return std::any_of(queue_.begin(), queue_.end(),
                     [&](const Item& item) { return !item.job && idOf(item.write) == id; });
}

// Call with mutex_ held. If no hold-up is recorded, the status would be kRegOk and read as
// success, so busy and a general reason take its place.
StoreFailure StoreWorker::leftOver(const StoreWrite& write) const {
  StoreFailure failure{write.key, write.value.name, heldUpStatus_, heldUpReason_, false};
  if (failure.status == platform::kRegOk) {
    failure.status = platform::kRegBusy;
    failure.reason = "the option store did not answer in time";
  }
  return failure;
}

std::vector<StoreFailure> StoreWorker::finish(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (!stopped_) {
    finishing_ = true;
    deadline_ = std::chrono::steady_clock::now() + wait;
    wake_.notify_all();  // a pause for a busy store ends by the deadline
    // Waiting releases the mutex so the worker can go on, and ends early once the queue is empty
    // and nothing is in flight.
    settled_.wait_until(lock, deadline_, [this] { return idle(); });
    stopped_ = true;
    wake_.notify_all();
  }
  // Told or not, what was asked for and not done is all said once more at the end.
  std::vector<StoreFailure> left;
  for (const auto& [id, failure] : unstored_) left.push_back(failure);
  // The write under way may still complete after this list is made; it is listed because its
  // result is not known yet.
  if (current_) left.push_back(leftOver(*current_));
  for (const Item& item : queue_)
    if (!item.job) left.push_back(leftOver(item.write));
  return left;
}

}  // namespace marivelle::settings
