#pragma once
// The program's options in their store, kept so that the store never costs the user a value
// and never holds the thread that draws:
//
// - The options are read once, at start, on the store's own thread; the caller waits a
//   bounded time. A store that cannot be read in that time (held by another program, a full
//   or failing disk, a folder or an unreadable file in its place) gives nothing at all: the
//   run keeps its defaults.
// - A value is written only when it differs from what the store holds as far as this run
//   knows it. After a read that failed, the store's content is not known: only the values the
//   user changed in this run are written, so the ones the user kept are never overwritten
//   with defaults.
// - Every write goes through the store's thread (see StoreWorker); the caller waits a short,
//   bounded time for its outcome, and what is still waiting then goes on in the background.
//
// Made, used and destroyed on one thread (the one that draws); only the worker inside
// talks to the store.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "settings/store_worker.h"

namespace marivelle::settings {

struct StoreTimings {
  // What a start waits for the options to be read.
  std::chrono::milliseconds readWait{1000};
  // What an OK waits to learn whether its options were stored.
  std::chrono::milliseconds writeWait{100};
  // Between two tries of a write on a busy store.
  std::chrono::milliseconds retryPause{250};
  // What the end of a run gives the writes still waiting.
  std::chrono::milliseconds finishWait{1000};
};

class OptionStore {
 public:
  OptionStore(platform::RegistryStore& store, std::string keyPath, StoreTimings timings = {});

  struct ReadResult {
    // The store answered, and its values (where it had them) are now in force.
    bool read = false;
    // Why it could not be read, in the store's words; empty when it was.
    std::string reason;
    // What the store had to tell while it was opened (a damaged file set aside).
    std::vector<platform::RegistryNotice> notices;
  };
  // Reads the options into `settings`: all of them, or none when the store cannot be read.
  // `readScreens` looks at the key as the program's key was read, on the calling thread.
  // The values in force afterwards are where the run starts (see startFrom).
  ReadResult read(Settings& settings, const ScreenSettingsReader& readScreens = {});
  // What the user changes is measured from these values (taken after any the caller set
  // in place of the stored ones).
  void startFrom(const Settings& settings);
  bool wasRead() const { return read_; }

  struct StoreResult {
    // Stored when nothing needed storing too; Pending when the store's thread has not
    // finished within the wait, and goes on.
    StoreWorker::Outcome outcome = StoreWorker::Outcome::Stored;
    std::vector<StoreFailure> failures;
  };
  // Stores the group's values that need it (see above), waiting at most writeWait.
  StoreResult store(SettingsGroup group, const Settings& settings);

  // Failures found after their store() had stopped waiting; each is handed out once.
  std::vector<StoreFailure> takeFailures() { return worker_.takeFailures(); }
  // Whether writes are still waiting or under way.
  bool writing() const { return worker_.writing(); }
  // Gives what waits at most finishWait, then stops: what was not stored, in the order of
  // the settings' table (with a failure already handed out marked as told).
  std::vector<StoreFailure> finish();

 private:
  std::string keyPath_;
  StoreTimings timings_;
  bool read_ = false;
  Settings start_;
  // The stored form of each value the store holds as far as this run knows, by name; a
  // name without an entry is one the store did not have.
  std::map<std::string, platform::RegValue> known_;
  // After a failed read: the values the user has changed in this run.
  std::map<std::string, bool> changed_;
  // Last, so that it stops before anything it could report into goes.
  StoreWorker worker_;
};

}  // namespace marivelle::settings
