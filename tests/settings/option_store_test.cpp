// The options in their store: read all or nothing in a bounded time, and written so that no
// stored value changes that the user did not change, whatever the store does.
#include "settings/option_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/memory/memory_registry.h"
#include "tests/settings/recording_store.h"

namespace marivelle::settings {
namespace {

using namespace std::chrono_literals;
using platform::MemoryRegistry;
using platform::RegistryFault;
using platform::RegValue;
using Outcome = StoreWorker::Outcome;

constexpr std::string_view kKey = kRegistryKeyPath;
// Waits that a store which answers never comes near; a test that needs a wait to run out
// shortens it.
constexpr StoreTimings kPatient{10s, 10s, 2ms, 10s};

// The user's own options: every value differs from its default.
Settings usersOwn() {
  Settings s;
  s.rainEnabled = false;
  s.rainDensity = 55;
  s.effectChangeInterval = 120;
  s.intensity = 4;
  s.waveWidth = 20;
  s.attenuation = 5;
  s.waveNumber = 300;
  s.smoothEnabled = true;
  s.waveEnabled = false;
  EXPECT_TRUE(s.setFolder("/home/me/Pictures/sea"));
  s.pictureChangeEnabled = false;
  s.pictureChangeInterval = 90;
  s.desktopMode = true;
  s.overlayRed = 200;
  s.overlayGreen = 10;
  s.overlayBlue = 30;
  return s;
}

std::vector<RegValue> everything(MemoryRegistry& store) {
  std::vector<RegValue> values;
  EXPECT_EQ(store.listValues(kKey, &values), platform::kRegOk);
  return values;
}

bool sameSettings(const Settings& a, const Settings& b) {
  for (const SettingField& f : kSettingFields)
    if (f.kind != FieldKind::Text && f.get(a) != f.get(b)) return false;
  return std::memcmp(a.pictureFolder, b.pictureFolder, kPictureFolderSize) == 0;
}

struct Fault {
  const char* what;
  RegistryFault fault;
  bool stalled;
  const char* reason;  // why the read failed
};

// Every way a store cannot be read: the run keeps its defaults, and the user's stored values
// survive it whether the store stays that way or comes back, while what the user changes in
// the run is stored once it can be.
TEST(OptionStore, AStoreThatCannotBeReadGivesNoValueAndLosesNone) {
  const Fault faults[] = {
      {"busy", RegistryFault::Busy, false, "the option store is in use by another program"},
      {"I/O error", RegistryFault::IoError, false,
       "the option store cannot be read (an input/output error)"},
      {"not a file", RegistryFault::NotAFile, false, "the option store is not a regular file"},
      {"unreadable", RegistryFault::Unreadable, false,
       "the option store cannot be opened: permission denied"},
      {"not answering", RegistryFault::None, true, "the option store did not answer within 50 ms"},
  };
  for (const Fault& f : faults) {
    for (const bool comesBack : {false, true}) {
      SCOPED_TRACE(std::string(f.what) + (comesBack ? ", then free again" : ", all along"));
      MemoryRegistry memory;
      storeWaterSettings(usersOwn(), memory, kKey);
      storeDisplaySettings(usersOwn(), memory, kKey);
      const std::vector<RegValue> before = everything(memory);
      testing::RecordingStore store(memory);
      memory.setFault(f.fault);
      memory.setStalled(f.stalled);
      {
        // The read of a store that does not answer is given up after 50 ms; a store that stays
        // unusable has its writes given up after 50 ms too.
        const StoreTimings timings{f.stalled ? 50ms : 10s, comesBack ? 10s : 50ms, 2ms,
                                   comesBack ? 10s : 50ms};
        OptionStore options(store, std::string(kKey), timings);
        Settings s;
        bool screensRead = false;
        const OptionStore::ReadResult read =
            options.read(s, [&](store::RegistryKey&) { screensRead = true; });
        EXPECT_FALSE(read.read);
        EXPECT_EQ(read.reason, f.reason);
        EXPECT_FALSE(screensRead);
        EXPECT_TRUE(sameSettings(s, Settings())) << "nothing of a store that could not be read";

        if (comesBack) {
          memory.setFault(RegistryFault::None);
          memory.setStalled(false);
        }
        // OK on both pages and the end of the run, with the user's one change.
        s.rainDensity = 77;
        const OptionStore::StoreResult water = options.store(SettingsGroup::Water, s);
        const OptionStore::StoreResult display = options.store(SettingsGroup::Display, s);
        EXPECT_EQ(display.outcome, Outcome::Stored) << "nothing of the group needs storing";
        EXPECT_TRUE(display.failures.empty());
        const std::vector<StoreFailure> left = options.finish();
        if (comesBack) {
          EXPECT_EQ(water.outcome, Outcome::Stored);
          EXPECT_TRUE(left.empty());
        } else {
          ASSERT_EQ(left.size(), 1u);
          EXPECT_EQ(left[0].name, "Rain Density");
        }
        memory.setStalled(false);
      }
      memory.setFault(RegistryFault::None);
      std::vector<RegValue> expected = before;
      if (comesBack) expected[1].data = {77, 0, 0, 0};  // "Rain Density", and nothing else
      EXPECT_EQ(everything(memory), expected);
      EXPECT_FALSE(store.calledFrom(std::this_thread::get_id()))
          << "the calling thread never waits on the store itself";
    }
  }
}

// A full disk and a read-only store can still be read: their values are in force, and what
// cannot be stored is said with the outcome of the write.
TEST(OptionStore, AStoreThatCanOnlyBeReadGivesItsValuesAndSaysWhatItCannotStore) {
  const struct {
    RegistryFault fault;
    platform::RegStatus status;
    const char* reason;
  } cases[] = {
      {RegistryFault::Full, platform::kRegDiskFull, "the disk that holds the option store is full"},
      {RegistryFault::ReadOnly, platform::kRegWriteProtect, "the option store is read-only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    MemoryRegistry memory;
    storeWaterSettings(usersOwn(), memory, kKey);
    const std::vector<RegValue> before = everything(memory);
    memory.setFault(c.fault);
    OptionStore options(memory, std::string(kKey), kPatient);
    Settings s;
    ASSERT_TRUE(options.read(s).read);
    EXPECT_EQ(s.rainDensity, 55);
    EXPECT_EQ(options.store(SettingsGroup::Water, s).outcome, Outcome::Stored)
        << "nothing differs from the store: nothing to write, nothing to fail";
    s.rainDensity = 77;
    const OptionStore::StoreResult result = options.store(SettingsGroup::Water, s);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0],
              (StoreFailure{std::string(kKey), "Rain Density", c.status, c.reason, true}));
    // Not stored, so the next OK tries it again, though the run's value has not moved since.
    EXPECT_EQ(options.store(SettingsGroup::Water, s).outcome, Outcome::Failed);
    const std::vector<StoreFailure> left = options.finish();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].told);
    memory.setFault(RegistryFault::None);
    EXPECT_EQ(everything(memory), before);
  }
}

TEST(OptionStore, AReadStoreIsWrittenOnlyWhereItDiffersFromTheRun) {
  MemoryRegistry memory;
  const Settings own = usersOwn();
  storeDisplaySettings(own, memory, kKey);
  // Written by hand: one value in another type and width, which the run reads all the same.
  ASSERT_EQ(memory.setValue(kKey, "Overlay Color Red", platform::kRegDword,
                            std::vector<std::uint8_t>{200}),
            platform::kRegOk);
  ASSERT_EQ(memory.deleteValue(kKey, "Overlay Color Blue"), platform::kRegOk);
  testing::RecordingStore store(memory);
  OptionStore options(store, std::string(kKey), kPatient);
  Settings s;
  ASSERT_TRUE(options.read(s).read);
  EXPECT_EQ(s.overlayRed, 200);
  EXPECT_EQ(s.overlayBlue, 1) << "missing: the default";

  s.pictureChangeInterval = 45;
  EXPECT_EQ(options.store(SettingsGroup::Display, s).outcome, Outcome::Stored);
  // The changed value, the one stored in another form, and the missing one; nothing else.
  EXPECT_EQ(store.written(), (std::vector<std::string>{"Texture Change Interval",
                                                       "Overlay Color Red", "Overlay Color Blue"}));
  EXPECT_EQ(options.store(SettingsGroup::Display, s).outcome, Outcome::Stored);
  EXPECT_EQ(store.written().size(), 3u) << "once stored, nothing more to write";
  EXPECT_TRUE(options.finish().empty());
  EXPECT_FALSE(store.calledFrom(std::this_thread::get_id()));

  Settings again;
  OptionStore reread(memory, std::string(kKey), kPatient);
  ASSERT_TRUE(reread.read(again).read);
  EXPECT_EQ(again.folder(), own.folder());
  EXPECT_EQ(again.pictureChangeInterval, 45);
  EXPECT_EQ(again.overlayRed, 200);
  EXPECT_EQ(again.overlayBlue, 1);
  EXPECT_EQ(again.desktopMode, own.desktopMode);
}

// A first start: the key is made by reading, as it always was, and every value is written
// the first time its group is stored.
TEST(OptionStore, AFirstStartMakesTheKeyAndStoresEveryValueOfAGroup) {
  MemoryRegistry memory;
  testing::RecordingStore store(memory);
  OptionStore options(store, std::string(kKey), kPatient);
  Settings s;
  ASSERT_TRUE(options.read(s).read);
  EXPECT_EQ(memory.keyExists(kKey), platform::kRegOk);
  EXPECT_TRUE(everything(memory).empty());
  EXPECT_EQ(options.store(SettingsGroup::Display, s).outcome, Outcome::Stored);
  const auto displayValues =
      std::count_if(kSettingFields.begin(), kSettingFields.end(),
                    [](const SettingField& f) { return f.group == SettingsGroup::Display; });
  EXPECT_EQ(everything(memory).size(), static_cast<std::size_t>(displayValues));
}

}  // namespace
}  // namespace marivelle::settings
