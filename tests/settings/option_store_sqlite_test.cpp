// The options over the real store on disk, in the states a user's file can be in: held by
// another program, read-only, a folder in its place, on a full disk.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/sqlite/sqlite_registry.h"
#include "settings/option_store.h"
#include "tests/platform/raw_database.h"
#include "tests/platform/read_only_folder.h"
#include "tests/platform/run_program.h"
#include "tests/platform/temp_dir.h"

namespace marivelle::settings {
namespace {

using namespace std::chrono_literals;
using platform::RegValue;
using platform::SqliteRegistry;
using Outcome = StoreWorker::Outcome;
namespace fs = std::filesystem;

constexpr std::string_view kKey = kRegistryKeyPath;

// Only these four fields leave their defaults; 55 against the default density of 10 lets a test
// tell a store that was read from one that was not.
Settings usersOwn() {
  Settings s;
  s.rainDensity = 55;
  s.desktopMode = true;
  EXPECT_TRUE(s.setFolder("/srv/pictures"));
  s.overlayRed = 200;
  return s;
}

// Both groups of the user's options in a fresh store at `path`.
void storeUsersOwn(const std::string& path) {
  SqliteRegistry store(path);
  storeWaterSettings(usersOwn(), store, kKey);
  storeDisplaySettings(usersOwn(), store, kKey);
}

// Opens a store of its own, so the values come from the file and not from what an OptionStore
// under test still holds in memory.
std::vector<RegValue> everything(const std::string& path) {
  SqliteRegistry store(path);
  std::vector<RegValue> values;
  EXPECT_EQ(store.listValues(kKey, &values), platform::kRegOk);
  return values;
}

TEST(OptionStoreOnDisk, AStoreHeldByAnotherProgramGivesDefaultsAndGetsOnlyTheUsersChangeLater) {
  platform::testing::TempDir dir;
  const std::string path = dir.file("registry.db");
  storeUsersOwn(path);
  std::vector<RegValue> expected = everything(path);
  // The density is a four-byte little-endian number, so 77 is the bytes 77, 0, 0, 0. Every other
  // value has to come back exactly as first stored.
  expected[1].data = {77, 0, 0, 0};  // "Rain Density"

  SqliteRegistry store(path, 50);
  // The short second wait makes store() give up with Pending while the file is locked; the long
  // last one leaves finish() time to write the change after the lock is gone.
  OptionStore options(store, std::string(kKey), {10s, 50ms, 5ms, 10s});
  Settings s;
  {
    // Exclusive locking keeps every other connection out, readers too.
    platform::testing::RawDatabase holder(path);
    ASSERT_EQ(holder.exec("PRAGMA locking_mode = EXCLUSIVE"), SQLITE_OK);
    // In a write-ahead log database BEGIN EXCLUSIVE alone still lets readers in, so the locking
    // mode has to be set before the transaction starts.
    ASSERT_EQ(holder.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    const OptionStore::ReadResult read = options.read(s);
    EXPECT_FALSE(read.read);
    EXPECT_EQ(read.reason, "the option store " + path + " is in use by another program");
    EXPECT_EQ(s.rainDensity, 10);
    s.rainDensity = 77;
    EXPECT_EQ(options.store(SettingsGroup::Water, s).outcome, Outcome::Pending);
    EXPECT_EQ(options.store(SettingsGroup::Display, s).outcome, Outcome::Stored)
        << "no display value was changed: nothing to store";
    // In exclusive locking mode a commit does not give up the file lock; the connection holds it
    // until it closes, so the store becomes free only when this block ends.
    ASSERT_EQ(holder.exec("COMMIT"), SQLITE_OK);
  }
  EXPECT_TRUE(options.finish().empty()) << "stored once the other program let go";
  // Comparing every value catches a store that saved the run's defaults over the user's folder or
  // color along with the 77.
  EXPECT_EQ(everything(path), expected);
}

TEST(OptionStoreOnDisk, AFolderInTheFilesPlaceIsNamedAndLeftAsItIs) {
  platform::testing::TempDir dir;
  const std::string path = dir.file("registry.db");
  fs::create_directory(path);
  SqliteRegistry store(path);
  // The second wait is ten seconds here, so a definite refusal has time to arrive as Failed; with
  // a short wait the outcome could still be Pending.
  OptionStore options(store, std::string(kKey), {10s, 10s, 5ms, 10s});
  Settings s;
  const OptionStore::ReadResult read = options.read(s);
  EXPECT_FALSE(read.read);
  EXPECT_EQ(read.reason, "the option store " + path + " is not a regular file");
  // Only a changed value is written, so without this line the store would have nothing to do and
  // could not fail.
  s.waveNumber = 100;
  const OptionStore::StoreResult stored = options.store(SettingsGroup::Water, s);
  EXPECT_EQ(stored.outcome, Outcome::Failed);
  ASSERT_EQ(stored.failures.size(), 1u);
  EXPECT_EQ(stored.failures[0].reason, read.reason);
  EXPECT_EQ(options.finish().size(), 1u);
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_TRUE(fs::is_empty(path));
}

// Read-only and full: told apart, and neither changes a byte of the file.
TEST(OptionStoreOnDisk, AStoreThatCannotBeWrittenSaysWhy) {
  const struct {
    const char* what;
    bool full;
  } cases[] = {{"read-only", false}, {"on a full disk", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::testing::TempDir dir;
    const std::string folder = dir.file("config");
    fs::create_directory(folder);
    const std::string path = folder + "/registry.db";
    storeUsersOwn(path);
    // The body reports through the returned text, which comes back as run.report; an empty string
    // means that every check held.
    const auto body = [&] {
      std::string failures;
      const auto fail = [&](const std::string& what) { failures += what + "\n"; };
      const std::string before = platform::testing::readFileBytes(path);
      {
        // Store and options go out of scope before the bytes are compared, so anything written on
        // closing counts as well.
        SqliteRegistry store(path, 50);
        OptionStore options(store, std::string(kKey), {10s, 10s, 5ms, 10s});
        Settings s;
        const OptionStore::ReadResult read = options.read(s);
        const std::int32_t readDensity = s.rainDensity;
        s.rainDensity = 77;
        const OptionStore::StoreResult stored = options.store(SettingsGroup::Water, s);
        const std::string name = "the option store " + path;
        if (c.full) {
          // Not even read: the log's index cannot be made on a disk with no room.
          if (read.read) fail("read on a full disk");
          if (read.reason != "the disk that holds " + name + " is full")
            fail("read: " + read.reason);
        } else if (!read.read || readDensity != 55) {
          fail("not read: " + read.reason);
        }
        const std::string why =
            c.full ? "the disk that holds " + name + " is full" : name + " is read-only";
        if (stored.outcome != Outcome::Failed || stored.failures.size() != 1 ||
            stored.failures[0].reason != why)
          fail("stored: " +
               (stored.failures.empty() ? std::string("no failure") : stored.failures[0].reason));
      }
      if (platform::testing::readFileBytes(path) != before) fail("the file changed");
      return failures;
    };
    const platform::testing::ReadOnlyRun run =
        c.full ? platform::testing::runWithFullDisk(folder, body)
               : platform::testing::runWithReadOnlyFolder(platform::testing::ReadOnlyWay::Mount,
                                                          folder, body);
    // Goes on to the next case, where GTEST_SKIP would leave the test and drop the full-disk case
    // with it.
    if (!run.available) {
      std::cout << "skipped: " << run.skipReason << "\n";
      continue;
    }
    EXPECT_EQ(run.report, "");
  }
}

}  // namespace
}  // namespace marivelle::settings
