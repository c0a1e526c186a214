/*
 * Checks how Settings travel to and from a registry store: the exact bytes each value is saved as,
 * what loading makes of missing, mis-sized and out-of-range data, and what survives a damaged,
 * unavailable or read-only store. Where a test needs particular raw data, put() plants it in an
 * in-memory store before LoadSettings runs, and stored() fetches raw bytes for comparison. The
 * water and display groups are saved by separate calls, so a full save takes both. The
 * damaged-file and read-only tests use a SQLite file in a temporary folder, because they depend on
 * what is on disk.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/memory/memory_registry.h"
#include "platform/sqlite/sqlite_registry.h"
#include "tests/platform/read_only_folder.h"
#include "tests/platform/store_files.h"

namespace marivelle::settings {
namespace {

using platform::MemoryRegistry;
using store::RegistryKey;
using platform::RegValue;

constexpr std::string_view kKey = kRegistryKeyPath;

// Each int is cut to its low byte. Numbers are spelled low byte first, so 300, which is 0x12C, is
// bytes({0x2C, 0x01, 0, 0}).
std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
  std::vector<std::uint8_t> v;
  for (int b : list) v.push_back(static_cast<std::uint8_t>(b));
  return v;
}

// May be called repeatedly on one store, since creating a key that exists must also answer kRegOk.
// A failed ASSERT here leaves only this helper; the calling test is marked failed but runs on.
void put(platform::RegistryStore& store, std::string_view name, std::vector<std::uint8_t> data,
         platform::RegType type = platform::kRegBinary) {
  ASSERT_EQ(store.createKey(kKey), platform::kRegOk);
  ASSERT_EQ(store.setValue(kKey, name, type, data), platform::kRegOk);
}

// Any failure gives an empty vector and leaves *type alone, so the result does not tell a missing
// value from one stored with no bytes.
std::vector<std::uint8_t> stored(platform::RegistryStore& store, std::string_view name,
                                 platform::RegType* type = nullptr) {
  RegValue v;
  if (store.getValue(kKey, name, &v) != platform::kRegOk) return {};
  if (type) *type = v.type;
  return v.data;
}

// Text fields are left out of the loop and the folder buffer is compared whole, so bytes left over
// behind its terminator count as a difference too.
bool sameSettings(const Settings& a, const Settings& b) {
  for (const SettingField& f : kSettingFields)
    if (f.kind != FieldKind::Text && f.get(a) != f.get(b)) return false;
  return std::memcmp(a.pictureFolder, b.pictureFolder, kPictureFolderSize) == 0;
}

TEST(LoadSettings, FirstStartCreatesTheKeyAndKeepsEveryDefault) {
  MemoryRegistry store;
  Settings s;
  EXPECT_EQ(LoadSettings(s, store, kKey), platform::kRegOk);
  EXPECT_EQ(store.keyExists(kKey), platform::kRegOk);
  std::vector<RegValue> values;
  ASSERT_EQ(store.listValues(kKey, &values), platform::kRegOk);
  EXPECT_TRUE(values.empty()) << "loading writes nothing";
  EXPECT_TRUE(sameSettings(s, Settings()));
}

TEST(StoreSettings, WritesExactBytesAndReadsThemBack) {
  MemoryRegistry store;
  Settings s;
  // The numbers stay within the limits that loading enforces, some right at the edge such as a
  // waveWidth of 32; a value beyond them would be clamped and spoil the round trip checked at the
  // end.
  s.rainEnabled = false;
  s.rainDensity = 0x64;
  s.effectChangeInterval = 300;
  s.intensity = 3;
  s.waveWidth = 32;
  s.attenuation = 1;
  s.waveNumber = 512;
  s.smoothEnabled = true;
  s.waveEnabled = false;
  ASSERT_TRUE(s.setFolder("/home/me/Pictures/sea"));
  s.pictureChangeEnabled = false;
  s.pictureChangeInterval = 0;
  s.desktopMode = true;
  s.overlayRed = 255;
  s.overlayGreen = 0;
  s.overlayBlue = 128;
  s.pictureFit = 2;
  // Water goes before display because the check of the listing below expects the values in the
  // order of kSettingFields.
  storeWaterSettings(s, store, kKey);
  storeDisplaySettings(s, store, kKey);

  platform::RegType type = 0;
  EXPECT_EQ(stored(store, "Rain", &type), bytes({0}));
  EXPECT_EQ(type, platform::kRegBinary);
  EXPECT_EQ(stored(store, "Water Effect Interval"), bytes({0x2C, 0x01, 0, 0}));
  EXPECT_EQ(stored(store, "Wave Number"), bytes({0x00, 0x02, 0, 0}));
  EXPECT_EQ(stored(store, "Overlay Color Blue"), bytes({128}));
  EXPECT_EQ(stored(store, "Picture Fit"), bytes({2}));
  const std::vector<std::uint8_t> folder = stored(store, "Image Directory", &type);
  EXPECT_EQ(type, platform::kRegSz);
  // The whole fixed-size buffer is stored, not just the text, so a short path also takes 1024
  // bytes; the string built below stops at the first zero.
  ASSERT_EQ(folder.size(), 1024u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(folder.data())), "/home/me/Pictures/sea");

  std::vector<RegValue> values;
  ASSERT_EQ(store.listValues(kKey, &values), platform::kRegOk);
  // An ASSERT, because the loop indexes kSettingFields by the position in values.
  ASSERT_EQ(values.size(), kSettingFields.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(values[i].name, kSettingFields[i].valueName) << "written in the table's order";
    EXPECT_EQ(values[i].data.size(), kSettingFields[i].width);
  }

  Settings loaded;
  EXPECT_EQ(LoadSettings(loaded, store, kKey), platform::kRegOk);
  EXPECT_TRUE(sameSettings(loaded, s));
}

TEST(StoreSettings, EachGroupWritesOnlyItsOwnValues) {
  MemoryRegistry store;
  Settings s;
  storeWaterSettings(s, store, kKey);
  EXPECT_EQ(stored(store, "Rain").size(), 1u);
  EXPECT_TRUE(stored(store, "Overlay").empty());
  // A second, empty store is needed: in the first one "Rain" is already present and its absence
  // could not be shown.
  MemoryRegistry other;
  storeDisplaySettings(s, other, kKey);
  EXPECT_TRUE(stored(other, "Rain").empty());
  EXPECT_EQ(stored(other, "Overlay").size(), 1u);
}

TEST(LoadSettings, ValuesOfTheWrongWidthOrOutOfRange) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    std::int32_t Settings::*field;  // null for the boolean cases below
    std::int32_t before;
    std::int32_t after;
  };
  // Data is read low byte first and as a signed number. 0xE8, 0x03 is 1000 and is clamped to 100;
  // 0xFD followed by three 0xFF is -3, so the width goes to its minimum 1 and not to its maximum
  // 32; 0x80 in the top byte gives the most negative number, which becomes 0. An intensity of 31
  // comes down to 10 and an attenuation of 18 to 16.
  const Case cases[] = {
      // wider than the field: ignored
      {"Rain Density", bytes({5, 0, 0, 0, 0}), &Settings::rainDensity, 10, 10},
      // narrower: only the low bytes change (0x12C with its low byte replaced by 5)
      {"Wave Number", bytes({5}), &Settings::waveNumber, 300, 0x105},
      {"Wave Number", bytes({0x34, 0x01}), &Settings::waveNumber, 8, 0x134},
      {"Rain Density", bytes({}), &Settings::rainDensity, 10, 10},
      // outside the range: clamped
      {"Rain Density", bytes({0, 0, 0, 0}), &Settings::rainDensity, 10, 1},
      {"Rain Density", bytes({0xE8, 0x03, 0, 0}), &Settings::rainDensity, 10, 100},
      {"Kuan Du", bytes({0xFD, 0xFF, 0xFF, 0xFF}), &Settings::waveWidth, 8, 1},
      {"Kuan Du", bytes({99, 0, 0, 0}), &Settings::waveWidth, 8, 32},
      {"Shuai Jian", bytes({18, 0, 0, 0}), &Settings::attenuation, 12, 16},
      {"Wave Number", bytes({0, 0, 0, 0}), &Settings::waveNumber, 8, 1},
      {"Qiang Du", bytes({31, 0, 0, 0}), &Settings::intensity, 10, 10},
      {"Water Effect Interval", bytes({1, 0, 0, 0}), &Settings::effectChangeInterval, 20, 10},
      {"Texture Change Interval", bytes({0xFF, 0xFF, 0xFF, 0xFF}),
       &Settings::pictureChangeInterval, 20, 0},
      {"Texture Change Interval", bytes({0, 0, 0, 0x80}), &Settings::pictureChangeInterval, 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " with " << c.data.size() << " bytes");
    MemoryRegistry store;
    put(store, c.name, c.data);
    Settings s;
    // The starting value matters for narrow data, whose missing high bytes come from the field
    // itself: 300 with a stored 5 ends as 0x105, or 261, where a field holding 8 would end as 5.
    s.*c.field = c.before;
    LoadSettings(s, store, kKey);
    EXPECT_EQ(s.*c.field, c.after);
  }
}

TEST(LoadSettings, OneByteFieldsIgnoreWiderValuesAndClampTheirByte) {
  MemoryRegistry store;
  put(store, "Rain", bytes({0, 0, 0, 0}));       // 4 bytes for a 1-byte field: default kept
  put(store, "Enable Smooth", bytes({7}));       // a boolean byte other than 0 or 1
  put(store, "Overlay Color Red", bytes({200}));
  put(store, "Overlay Color Green", bytes({0, 0}));
  put(store, "Overlay", bytes({1}), platform::kRegDword);  // the stored type does not matter
  put(store, "Picture Fit", bytes({9}));                   // no such choice: the last one
  Settings s;
  LoadSettings(s, store, kKey);
  EXPECT_EQ(s.pictureFit, 2);
  EXPECT_TRUE(s.rainEnabled);
  // The byte 7 loads as true. Rain above stays true because its four zero bytes are too wide to be
  // taken, though they would otherwise have switched it off.
  EXPECT_TRUE(s.smoothEnabled);
  EXPECT_EQ(s.overlayRed, 200);
  EXPECT_EQ(s.overlayGreen, 1);
  EXPECT_TRUE(s.desktopMode);
}

TEST(LoadSettings, ImageDirectoryTakesTheTextUpToItsFirstZero) {
  struct Case {
    std::string data;
    std::string folder;
  };
  // The first string is given its length of 24, since the plain constructor would stop at the
  // embedded zero and leave out the junk. Exactly 1024 bytes still fit the buffer, but its last
  // byte is needed for the terminator, so 1023 remain; one byte more and the value is ignored
  // altogether.
  const Case cases[] = {
      {std::string("/pics\0junk after the end", 24), "/pics"},
      {std::string("/short"), "/short"},                     // no terminator, but shorter
      {std::string(1024, 'x'), std::string(1023, 'x')},      // no zero at all: cut at 1023
      {std::string(1025, 'y'), ""},                          // too large: default kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data.size());
    MemoryRegistry store;
    put(store, "Image Directory", std::vector<std::uint8_t>(c.data.begin(), c.data.end()),
        platform::kRegSz);
    Settings s;
    LoadSettings(s, store, kKey);
    EXPECT_EQ(s.folder(), c.folder);
  }
}

TEST(LoadSettings, ScreenSettingsAreReadBetweenTheGroupsFromTheOpenKey) {
  MemoryRegistry store;
  put(store, "Rain Density", bytes({42, 0, 0, 0}));
  put(store, "Texture Change Interval", bytes({99, 0, 0, 0}));
  Settings s;
  bool called = false;
  LoadSettings(s, store, kKey, [&](RegistryKey& key) {
    called = true;
    EXPECT_TRUE(key.isOpen());
    EXPECT_EQ(s.rainDensity, 42) << "the water group is read first";
    EXPECT_EQ(s.pictureChangeInterval, 20) << "the display group comes after";
  });
  // The checks inside the callback would pass unnoticed if it never ran.
  EXPECT_TRUE(called);
  EXPECT_EQ(s.pictureChangeInterval, 99);
}

TEST(LoadSettings, AnUnavailableStoreKeepsDefaultsAndStoringSaysNothing) {
  MemoryRegistry store;
  put(store, "Rain Density", bytes({42, 0, 0, 0}));
  // Switched off only after the value is planted, because put() needs a working store.
  store.setUnavailable(true);
  Settings s;
  bool screensRead = false;
  EXPECT_NE(LoadSettings(s, store, kKey, [&](RegistryKey&) { screensRead = true; }),
            platform::kRegOk);
  EXPECT_FALSE(screensRead);
  EXPECT_TRUE(sameSettings(s, Settings()));
  s.rainDensity = 3;
  storeWaterSettings(s, store, kKey);  // silently skipped
  store.setUnavailable(false);
  // The 3 is neither written nor kept for later: once the store is back it still holds the 42
  // planted at the start.
  EXPECT_EQ(stored(store, "Rain Density"), bytes({42, 0, 0, 0}));
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable array
    // and not a string literal.
    char pattern[] = "/tmp/marivelle-settings-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  // Declare the folder before any store inside it: locals are destroyed in reverse order, so the
  // store then goes first and its files are removed afterwards.
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(LoadSettings, ACorruptDatabaseIsMovedAsideAndDefaultsComeBack) {
  TempDir dir;
  const std::filesystem::path db = dir.path() / "registry.db";
  {
    // The scope ends this store before its file is overwritten underneath it.
    platform::SqliteRegistry store(db.string());
    Settings s;
    s.rainDensity = 55;
    storeWaterSettings(s, store, kKey);
  }
  {
    std::ofstream out(db, std::ios::binary | std::ios::trunc);
    out << std::string(8192, '\x5A');
  }
  // A log left behind could still supply pages of the old database in place of the overwritten
  // ones. Removing a file that is not there is no error for this call.
  std::filesystem::remove(db.string() + "-wal");
  std::filesystem::remove(db.string() + "-shm");

  platform::SqliteRegistry store(db.string());
  Settings s;
  EXPECT_EQ(LoadSettings(s, store, kKey), platform::kRegOk);
  EXPECT_TRUE(sameSettings(s, Settings()));

  int asideFiles = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    // rfind with position 0 is a test for the prefix. A log moved aside along with the database is
    // not counted, so the count stands for database files alone.
    if (name.rfind("registry.db.corrupt-", 0) == 0 && name.find("-wal") == std::string::npos) {
      ++asideFiles;
      EXPECT_EQ(std::filesystem::file_size(entry.path()), 8192u) << "the old bytes are kept";
    }
  }
  EXPECT_EQ(asideFiles, 1);
  // What the program asks its store, as a message box would: where the old file went.
  platform::RegistryStore& asked = store;
  const std::vector<platform::RegistryNotice> notices = asked.takeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, platform::RegistryNotice::Kind::DamagedFileKept);
  EXPECT_EQ(std::filesystem::file_size(notices[0].keptAs), 8192u);

  // Saved through the same store object that found the damage, so it has to go on working with the
  // replacement file without being reopened.
  s.rainDensity = 66;
  storeWaterSettings(s, store, kKey);
  Settings again;
  LoadSettings(again, store, kKey);
  EXPECT_EQ(again.rainDensity, 66) << "the fresh database works";
}

class LoadSettingsReadOnly : public ::testing::TestWithParam<platform::testing::ReadOnlyWay> {};

TEST_P(LoadSettingsReadOnly, AStoreThatCannotBeWrittenGivesItsValuesAndStoringChangesNothing) {
  TempDir dir;
  const std::filesystem::path folder = dir.path() / "config";
  std::filesystem::create_directory(folder);
  const std::string db = (folder / "registry.db").string();
  {
    platform::SqliteRegistry store(db);
    Settings s;
    s.rainDensity = 55;
    s.desktopMode = true;
    ASSERT_TRUE(s.setFolder("/srv/pictures"));
    storeWaterSettings(s, store, kKey);
    storeDisplaySettings(s, store, kKey);
    // The subkey has to exist beforehand, since it cannot be created once the folder is read-only;
    // the body then checks that createSubKey with read access opens it.
    ASSERT_EQ(store.createKey(std::string(kKey) + "\\Screen 0"), platform::kRegOk);
  }
  // Taken after the writing store is gone, so that its closing does not count as a change.
  const auto before = platform::testing::listing(folder.string());

  const platform::testing::ReadOnlyRun run =
      platform::testing::runWithReadOnlyFolder(GetParam(), folder.string(), [&] {
        // Failures are gathered as text and returned, then checked as run.report outside; empty
        // means that everything held.
        std::string failures;
        const auto fail = [&](const std::string& what) { failures += what + "\n"; };
        platform::SqliteRegistry store(db);
        Settings s;
        bool screenKeyOpened = false;
        if (LoadSettings(s, store, kKey, [&](RegistryKey& key) {
              platform::RegStatus status = platform::kRegOk;
              screenKeyOpened =
                  key.createSubKey("Screen 0", store::RegAccess::Read, &status).isOpen();
            }) != platform::kRegOk)
          fail("loading failed");
        if (!screenKeyOpened) fail("the screen subkey could not be opened for reading");
        if (s.rainDensity != 55 || !s.desktopMode || s.folder() != "/srv/pictures")
          fail("the stored values were not read");
        // The running program keeps what it holds; storing only fails to reach the file.
        s.rainDensity = 77;
        storeWaterSettings(s, store, kKey);
        storeDisplaySettings(s, store, kKey);
        if (s.rainDensity != 77) fail("storing changed the running values");
        // Loading into fresh Settings shows what the file holds, as s itself already carries the
        // 77.
        Settings again;
        LoadSettings(again, store, kKey);
        if (again.rainDensity != 55) fail("the store changed");
        const auto notices = store.takeNotices();
        // Two loads and two refused saves went before, yet only one notice may be waiting. The
        // size is tested first so that notices[0] is not touched when the list is empty.
        if (notices.size() != 1 || notices[0].kind != platform::RegistryNotice::Kind::ReadOnly)
          fail("not told once that changes cannot be saved");
        return failures;
      });
  // Each way is a test of its own, so skipping one that this machine cannot set up leaves the
  // other running.
  if (!run.available) GTEST_SKIP() << run.skipReason;
  EXPECT_EQ(run.report, "");
  // Names are compared as well as contents, so a journal or log file created beside the database
  // would also fail the test.
  EXPECT_EQ(platform::testing::listing(folder.string()), before);
}

INSTANTIATE_TEST_SUITE_P(Ways, LoadSettingsReadOnly,
                         ::testing::Values(platform::testing::ReadOnlyWay::Mount,
                                           platform::testing::ReadOnlyWay::Permissions),
                         [](const auto& info) {
                           // Readable names take the place of the index in the test's name;
                           // googletest accepts only letters, digits and underscores there.
                           return info.param == platform::testing::ReadOnlyWay::Mount
                                      ? std::string("ReadOnlyMount")
                                      : std::string("PermissionBits");
                         });

}  // namespace
}  // namespace marivelle::settings
