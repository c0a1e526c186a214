// The option store's own thread on the store in memory, which plays a busy, full, failing or
// silent disk: the order of writes, retries on a busy store, failures told once, and an end
// that waits a bounded time whatever the store does.
#include "settings/store_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/memory/memory_registry.h"
#include "tests/settings/recording_store.h"

namespace marivelle::settings {
namespace {

using namespace std::chrono_literals;
using platform::MemoryRegistry;
using platform::RegistryFault;
using Outcome = StoreWorker::Outcome;

constexpr auto kPause = 2ms;     // between tries on a busy store
constexpr auto kPatience = 10s;  // what no correct run comes near

StoreWrite byteValue(const char* name, std::uint8_t value) {
  return {"K", {name, platform::kRegBinary, {value}}};
}

std::vector<std::uint8_t> storedAt(platform::RegistryStore& store, const char* name) {
  platform::RegValue v;
  return store.getValue("K", name, &v) == platform::kRegOk ? v.data : std::vector<std::uint8_t>{};
}

// Waits, 10 seconds at most, for the condition.
template <typename Condition>
bool eventually(Condition condition) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(StoreWorker, WritesInTheirOrderAndOnlyTheNewestOfAValueThatStillWaits) {
  MemoryRegistry memory;
  testing::RecordingStore store(memory);
  StoreWorker worker(store, kPause);
  memory.setStalled(true);
  worker.submit({byteValue("first", 1)});
  ASSERT_TRUE(eventually([&] { return memory.stalledCalls() == 1; }));
  // Handed over while the first write hangs in the store.
  const StoreWorker::Ticket older = worker.submit({byteValue("a", 1), byteValue("b", 1)});
  worker.submit({byteValue("A", 2)});  // the same value: names match without regard to case
  const StoreWorker::Ticket last = worker.submit({byteValue("c", 1)});
  EXPECT_TRUE(worker.writing());
  EXPECT_TRUE(worker.unstored("k", "a"));
  memory.setStalled(false);

  EXPECT_EQ(worker.wait(last, kPatience).outcome, Outcome::Stored);
  EXPECT_EQ(worker.wait(older, kPatience).outcome, Outcome::Stored);
  EXPECT_EQ(store.written(), (std::vector<std::string>{"first", "b", "A", "c"}));
  EXPECT_EQ(storedAt(memory, "a"), std::vector<std::uint8_t>{2});
  EXPECT_FALSE(worker.writing());
  EXPECT_FALSE(worker.unstored("K", "a"));
  EXPECT_TRUE(worker.finish(kPatience).empty());
}

TEST(StoreWorker, AWriteThatFindsTheStoreBusyIsTriedAgainUntilItIsFree) {
  MemoryRegistry memory;
  StoreWorker worker(memory, kPause);
  memory.setFault(RegistryFault::Busy);
  const StoreWorker::Ticket ticket = worker.submit({byteValue("v", 7)});
  EXPECT_EQ(worker.wait(ticket, 0ms).outcome, Outcome::Pending);
  ASSERT_TRUE(eventually([&] { return memory.calls() >= 3; })) << "tried again";
  const StoreWorker::Ticket behind = worker.submit({byteValue("w", 8)});
  EXPECT_TRUE(worker.writing());
  EXPECT_TRUE(worker.takeFailures().empty()) << "busy is no failure yet";
  EXPECT_TRUE(storedAt(memory, "w").empty()) << "nothing overtakes the waiting write";

  memory.setFault(RegistryFault::None);
  EXPECT_EQ(worker.wait(behind, kPatience).outcome, Outcome::Stored);
  EXPECT_EQ(storedAt(memory, "v"), std::vector<std::uint8_t>{7});
  EXPECT_FALSE(worker.unstored("K", "v"));
  EXPECT_TRUE(worker.takeFailures().empty());
}

TEST(StoreWorker, AWriteThatCannotBeDoneIsGivenUpAndToldOnce) {
  const struct {
    RegistryFault fault;
    platform::RegStatus status;
    const char* reason;
  } cases[] = {
      {RegistryFault::Full, platform::kRegDiskFull, "the disk that holds the option store is full"},
      {RegistryFault::IoError, platform::kRegCantWrite,
       "the option store cannot be written (an input/output error)"},
      {RegistryFault::ReadOnly, platform::kRegWriteProtect, "the option store is read-only"},
      {RegistryFault::NotAFile, platform::kRegCantOpen, "the option store is not a regular file"},
      {RegistryFault::Unreadable, platform::kRegCantOpen,
       "the option store cannot be opened: permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    MemoryRegistry memory;
    ASSERT_EQ(memory.createKey("K"), platform::kRegOk);
    StoreWorker worker(memory, kPause);
    memory.setFault(c.fault);

    // Waited for: the failure comes with the outcome.
    const StoreWorker::Result result = worker.wait(worker.submit({byteValue("v", 1)}), kPatience);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0], (StoreFailure{"K", "v", c.status, c.reason, true}));
    // Not waited for: it is handed out later, once.
    worker.submit({byteValue("w", 1)});
    ASSERT_TRUE(eventually([&] { return !worker.writing(); }));
    const std::vector<StoreFailure> later = worker.takeFailures();
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].name, "w");
    EXPECT_TRUE(worker.takeFailures().empty());

    // The end says both again, as told; a value stored since is no longer among them.
    memory.setFault(RegistryFault::None);
    EXPECT_EQ(worker.wait(worker.submit({byteValue("v", 2)}), kPatience).outcome, Outcome::Stored);
    const std::vector<StoreFailure> left = worker.finish(kPatience);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], (StoreFailure{"K", "w", c.status, c.reason, true}));
  }
}

TEST(StoreWorker, TheEndWaitsABoundedTimeWhateverTheStoreDoes) {
  const struct {
    const char* what;
    RegistryFault fault;
    bool stalled;
    const char* reason;
  } cases[] = {
      {"busy", RegistryFault::Busy, false, "the option store is in use by another program"},
      {"not answering", RegistryFault::None, true, "the option store did not answer in time"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryRegistry memory;
    memory.setFault(c.fault);
    memory.setStalled(c.stalled);
    {
      StoreWorker worker(memory, kPause);
      worker.submit({byteValue("v", 1), byteValue("w", 1)});
      // Busy: once the store has answered at least once; silent: once the write hangs in it.
      ASSERT_TRUE(eventually([&] { return memory.calls() >= (c.stalled ? 1 : 2); }));
      const std::vector<StoreFailure> left = worker.finish(20ms);
      ASSERT_EQ(left.size(), 2u);
      EXPECT_EQ(left[0], (StoreFailure{"K", "v", platform::kRegBusy, c.reason, false}));
      EXPECT_EQ(left[1].name, "w");
      EXPECT_TRUE(worker.finish(kPatience).size() == 2u) << "a second end waits for nothing";
      // A write handed over after the end is not done, and says so at once.
      const StoreWorker::Result late = worker.wait(worker.submit({byteValue("x", 1)}), 0ms);
      EXPECT_EQ(late.outcome, Outcome::Failed);
      memory.setStalled(false);  // the write under way returns, and the worker can stop
    }
    memory.setFault(RegistryFault::None);
    EXPECT_TRUE(storedAt(memory, "w").empty()) << "nothing is written after the end";
  }

  // A store that comes free within the time gets everything, and the end is not waited out.
  MemoryRegistry memory;
  memory.setFault(RegistryFault::Busy);
  StoreWorker worker(memory, kPause);
  worker.submit({byteValue("v", 1)});
  std::thread freeing([&] {
    eventually([&] { return memory.calls() >= 2; });
    memory.setFault(RegistryFault::None);
  });
  EXPECT_TRUE(worker.finish(kPatience).empty());
  freeing.join();
  EXPECT_EQ(storedAt(memory, "v"), std::vector<std::uint8_t>{1});
}

TEST(StoreWorker, AJobRunsInItsTurnAndWaitingForItIsBounded) {
  MemoryRegistry memory;
  ASSERT_EQ(memory.createKey("K"), platform::kRegOk);
  StoreWorker worker(memory, kPause);
  memory.setStalled(true);
  auto seen = std::make_shared<std::vector<std::uint8_t>>();
  worker.submit({byteValue("v", 5)});
  EXPECT_FALSE(
      worker.run([seen](platform::RegistryStore& store) { *seen = storedAt(store, "v"); }, 20ms));
  memory.setStalled(false);
  EXPECT_TRUE(worker.run([](platform::RegistryStore&) {}, kPatience));
  EXPECT_EQ(*seen, std::vector<std::uint8_t>{5}) << "after the write handed over before it";
}

}  // namespace
}  // namespace marivelle::settings
