// RegistryKey semantics and the store contract, run against both stores.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/memory/memory_registry.h"
#include "store/registry_key.h"
#include "platform/sqlite/sqlite_registry.h"
#include "tests/platform/temp_dir.h"

namespace marivelle::store {
namespace {

using namespace platform;

using Bytes = std::vector<std::uint8_t>;
using testing::TempDir;

enum class Backend { Memory, Sqlite };
// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter in failure
// messages, so it must stay in the namespace of Backend.
void PrintTo(Backend backend, std::ostream* os) {
  *os << (backend == Backend::Memory ? "MemoryRegistry" : "SqliteRegistry");
}

// Runs each TEST_P below once per backend, through the RegistryStore interface, so both stores are
// held to the same results. GoogleTest builds a new fixture for each run, which means that every
// test starts with an empty store.
class RegistryStoreTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::Memory)
      store_ = std::make_unique<MemoryRegistry>();
    else
      store_ = std::make_unique<SqliteRegistry>(dir_.file("registry.db"));
  }
  RegistryStore& store() { return *store_; }

  // Opens a key for a test that expects success, creating it if it is missing. The status starts
  // at -1 so that a create that never sets it fails the check. The check is not fatal: after a
  // failure the caller still gets the handle and goes on.
  RegistryKey open(std::string_view path, RegAccess access) {
    RegStatus status = -1;
    RegistryKey key = RegistryKey::create(store(), path, access, &status);
    EXPECT_EQ(status, kRegOk) << path;
    return key;
  }
  // Reads a value in two calls: a null buffer yields the size, then a buffer of that size takes
  // the data. Any failure of the first call gives an empty result, so a missing value looks the
  // same as an empty one; check the type or status where that matters.
  Bytes query(const RegistryKey& key, std::string_view name, RegType* type = nullptr) {
    std::uint32_t size = 0;
    if (key.queryValue(name, type, nullptr, &size) != kRegOk) return {};
    Bytes data(size);
    EXPECT_EQ(key.queryValue(name, type, data.data(), &size), kRegOk);
    return data;
  }
  // Returns the names in the order and spelling the store reports; the tests on ordering and case
  // rely on neither being changed here.
  std::vector<std::string> valueNames(std::string_view path) {
    std::vector<RegValue> values;
    EXPECT_EQ(store().listValues(path, &values), kRegOk);
    std::vector<std::string> names;
    for (const RegValue& v : values) names.push_back(v.name);
    return names;
  }

  // Must stay declared before store_: members are destroyed in reverse order, so the store is gone
  // before the directory that holds its database file.
  TempDir dir_;
  std::unique_ptr<RegistryStore> store_;
};

INSTANTIATE_TEST_SUITE_P(Stores, RegistryStoreTest,
                         ::testing::Values(Backend::Memory, Backend::Sqlite),
                         [](const auto& info) {
                           // Becomes the last part of the test name, as in
                           // Stores/RegistryStoreTest.HandlesEnforceTheirAccess/Memory, which is
                           // handy for filters.
                           return info.param == Backend::Memory ? "Memory" : "Sqlite";
                         });

// Fills a buffer with 11, 48, 85 and so on, modulo 256. Since 37 is odd, the sequence repeats only
// after 256 bytes, so shifted or dropped bytes show up in a comparison.
Bytes pattern(std::size_t size) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return b;
}

TEST_P(RegistryStoreTest, ValuesComeBackWithExactBytesAndType) {
  Bytes folder(1024, 0xCD);  // a path, its zero byte, then filler that must survive as is
  // 17 characters and the zero byte make 18; the other 1006 bytes stay 0xCD. A store that treated
  // kRegSz as a C string would lose them.
  std::memcpy(folder.data(), "/home/me/Pictures", 18);
  const struct {
    const char* name;
    RegType type;
    Bytes data;
  } cases[] = {
      {"Rain", kRegBinary, {1}},
      {"Rain Density", kRegBinary, {10, 0, 0, 0}},
      {"Image Directory", kRegSz, folder},
      {"Empty", kRegBinary, {}},
      {"Odd Type", 0x7fffabcd, {0, 0xff, 0}},
      {"Largest", kRegBinary, pattern(kMaxValueSize)},
  };
  {
    // The inner block closes the writing handle first, so the values are read back through a
    // handle that had no part in writing them.
    RegistryKey key = open("Software\\Korrin\\Marivelle", RegAccess::Write);
    for (const auto& c : cases)
      ASSERT_EQ(key.setValue(c.name, c.type, c.data.data(), c.data.size()), kRegOk) << c.name;
    EXPECT_EQ(key.close(), kRegOk);
  }
  RegistryKey key = open("Software\\Korrin\\Marivelle", RegAccess::Read);
  for (const auto& c : cases) {
    // Preset to a type that no case stores, so a query that leaves the type alone is noticed.
    RegType type = kRegNone;
    EXPECT_EQ(query(key, c.name, &type), c.data) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }
  // One byte more than a store may hold is refused, at the handle and at the store.
  const Bytes tooLarge(kMaxValueSize + 1);
  RegistryKey writer = open("Software\\Korrin\\Marivelle", RegAccess::Write);
  EXPECT_EQ(writer.setValue("Big", kRegBinary, tooLarge.data(), tooLarge.size()),
            kRegInvalidParameter);
  EXPECT_EQ(store().setValue("Software\\Korrin\\Marivelle", "Big", kRegBinary, tooLarge),
            kRegInvalidParameter);
}

// The size argument works both ways: it carries the buffer's capacity in and the value's full
// length out. With capacity 1 and a value of 4 bytes, the call gives kRegMoreData, sets the size
// to 4 and copies nothing, not even the byte that would fit.
TEST_P(RegistryStoreTest, QueryCopiesOnlyWhenTheValueFitsTheBuffer) {
  RegistryKey writer = open("K", RegAccess::Write);
  const Bytes stored{1, 2, 3, 4};
  ASSERT_EQ(writer.setValue("Four", kRegBinary, stored.data(), 4), kRegOk);
  RegistryKey key = open("K", RegAccess::Read);

  const struct {
    const char* what;
    const char* name;
    std::uint32_t bufferSize;
    RegStatus status;
    Bytes after;  // buffer of 8 bytes, preset to 0xEE
    // A value that is too large still reports its size and type, so the caller can allocate and
    // retry. A missing value leaves both as they were: size 8, type kRegSz.
    std::uint32_t sizeAfter;
    RegType typeAfter;  // preset to kRegSz
  } cases[] = {
      {"larger than the buffer", "Four", 1, kRegMoreData, Bytes(8, 0xEE), 4, kRegBinary},
      {"exact fit", "Four", 4, kRegOk, {1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE}, 4, kRegBinary},
      {"smaller: only the first bytes change", "Four", 8, kRegOk,
       {1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE}, 4, kRegBinary},
      {"missing value", "Absent", 8, kRegFileNotFound, Bytes(8, 0xEE), 8, kRegSz},
      {"names match whatever their case", "fOUR", 4, kRegOk,
       {1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE}, 4, kRegBinary},
  };
  for (const auto& c : cases) {
    Bytes buffer(8, 0xEE);
    std::uint32_t size = c.bufferSize;
    RegType type = kRegSz;
    EXPECT_EQ(key.queryValue(c.name, &type, buffer.data(), &size), c.status) << c.what;
    EXPECT_EQ(buffer, c.after) << c.what;
    EXPECT_EQ(size, c.sizeAfter) << c.what;
    EXPECT_EQ(type, c.typeAfter) << c.what;
  }
  // A shorter stored value replaces only the low bytes of a wider field.
  std::uint32_t field = 0x11223344;
  // One byte is read into a four-byte field, with the capacity given as 4. The caller's other
  // three bytes must survive, so a short stored value leaves part of the old content in place.
  const std::uint8_t one = 0x7f;
  ASSERT_EQ(writer.setValue("One", kRegBinary, &one, 1), kRegOk);
  std::uint32_t size = 4;
  EXPECT_EQ(key.queryValue("One", nullptr, &field, &size), kRegOk);
  Bytes fieldBytes(4);
  std::memcpy(fieldBytes.data(), &field, 4);
  Bytes expected(4);
  // Both sides are compared as bytes in memory order, so the test does not depend on byte order.
  // On a little-endian machine the field ends up as 0x1122337f.
  const std::uint32_t original = 0x11223344;
  std::memcpy(expected.data(), &original, 4);
  expected[0] = 0x7f;
  EXPECT_EQ(fieldBytes, expected);
  // Asking for the size alone.
  size = 0;
  // A null buffer makes this a size query: the capacity of 0 gives kRegOk here, not kRegMoreData.
  EXPECT_EQ(key.queryValue("Four", nullptr, nullptr, &size), kRegOk);
  EXPECT_EQ(size, 4u);
}

TEST_P(RegistryStoreTest, KeyAndValueNamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
  RegistryKey key = open("Software\\Korrin\\Marivelle", RegAccess::ReadWrite);
  const std::uint8_t a = 1, b = 2;
  ASSERT_EQ(key.setValue("Rain", kRegBinary, &a, 1), kRegOk);
  // A second handle on the same key under another spelling. Its write of 2 must replace the 1
  // written through the first handle instead of adding a second value.
  RegistryKey other = open("SOFTWARE\\korrin\\MARIVELLE", RegAccess::ReadWrite);
  ASSERT_EQ(other.setValue("RAIN", kRegBinary, &b, 1), kRegOk);
  EXPECT_EQ(query(key, "rain"), Bytes{2});
  EXPECT_EQ(valueNames("software\\KORRIN\\marivelle"), std::vector<std::string>{"Rain"});

  std::vector<std::string> subkeys;
  // The empty path is the root. Listing yields direct children only, so "Korrin" appears one level
  // further down and not here.
  ASSERT_EQ(store().listSubKeys("", &subkeys), kRegOk);
  EXPECT_EQ(subkeys, std::vector<std::string>{"Software"});
  ASSERT_EQ(store().listSubKeys("sOfTwArE", &subkeys), kRegOk);
  EXPECT_EQ(subkeys, std::vector<std::string>{"Korrin"});
  RegValue value;
  ASSERT_EQ(store().getValue("software\\korrin\\marivelle", "rAiN", &value), kRegOk);
  EXPECT_EQ(value.name, "Rain");
}

TEST_P(RegistryStoreTest, ValuesListInFirstWriteOrderAndSubkeysSortedWithoutCase) {
  const std::uint8_t x = 0;
  RegistryKey key = open("K", RegAccess::ReadWrite);
  // The list goes from b, A, c through the update of "a" (no change) and the removal of "B" (A, c)
  // to the new "b" at the end: A, c, b.
  for (const char* name : {"b", "A", "c"}) ASSERT_EQ(key.setValue(name, kRegBinary, &x, 1), kRegOk);
  ASSERT_EQ(key.setValue("a", kRegBinary, &x, 1), kRegOk);  // an update keeps its place
  ASSERT_EQ(key.deleteValue("B"), kRegOk);
  ASSERT_EQ(key.setValue("b", kRegBinary, &x, 1), kRegOk);  // back, now last
  EXPECT_EQ(valueNames("K"), (std::vector<std::string>{"A", "c", "b"}));

  // '_' sorts after 'Z' as a byte, but before 'z', which is how folded names compare.
  for (const char* name : {"beta", "Zed", "_x", "Alpha", "gamma"})
    ASSERT_EQ(store().createKey(std::string("K\\") + name), kRegOk);
  std::vector<std::string> subkeys;
  ASSERT_EQ(store().listSubKeys("K", &subkeys), kRegOk);
  // Plain byte order would give Alpha, Zed, _x, beta, gamma, and folding to upper case would put
  // _x last. Only folding to lower case gives this order.
  EXPECT_EQ(subkeys, (std::vector<std::string>{"_x", "Alpha", "beta", "gamma", "Zed"}));
}

TEST_P(RegistryStoreTest, DeletingAKeyRemovesExactlyItsSubtree) {
  const std::uint8_t x = 7;
  // The siblings are near misses for a subtree match. "a\bb" shares the text prefix "a\b", and '['
  // and ']' are the characters just before and just after the backslash in ASCII, so a prefix or
  // range comparison that is off by one would delete them too.
  for (const char* path : {"a\\b", "a\\b\\c\\d", "a\\bb", "a\\b]", "a\\b[", "a\\c"}) {
    ASSERT_EQ(store().createKey(path), kRegOk);
    ASSERT_EQ(store().setValue(path, "v", kRegBinary, {&x, 1}), kRegOk);
  }
  // Opened before the delete, so that the handle outlives its key.
  RegistryKey held = open("a\\b\\c", RegAccess::ReadWrite);
  ASSERT_EQ(store().deleteKey("A\\B"), kRegOk);

  for (const char* gone : {"a\\b", "a\\b\\c", "a\\b\\c\\d"})
    EXPECT_EQ(store().keyExists(gone), kRegFileNotFound) << gone;
  for (const char* kept : {"a", "a\\bb", "a\\b]", "a\\b[", "a\\c"}) {
    EXPECT_EQ(store().keyExists(kept), kRegOk) << kept;
    RegValue v;
    // "a" came into being only as the parent of the other paths and was never given a value.
    if (std::string(kept) != "a") {
      EXPECT_EQ(store().getValue(kept, "v", &v), kRegOk) << kept;
    }
  }
  // A second delete finds nothing, while the root is refused outright, whatever it holds.
  EXPECT_EQ(store().deleteKey("a\\b"), kRegFileNotFound);
  EXPECT_EQ(store().deleteKey(""), kRegAccessDenied);

  // A handle to a deleted key says so, and cannot bring the key back.
  std::uint32_t size = 1;
  std::uint8_t byte = 0;
  EXPECT_EQ(held.queryValue("v", nullptr, &byte, &size), kRegKeyDeleted);
  EXPECT_EQ(held.setValue("v", kRegBinary, &x, 1), kRegKeyDeleted);
  EXPECT_EQ(held.deleteValue("v"), kRegKeyDeleted);
  // Preset to success, so the failure below has to be reported by the call itself.
  RegStatus status = kRegOk;
  EXPECT_FALSE(held.createSubKey("e", RegAccess::Write, &status).isOpen());
  EXPECT_EQ(status, kRegKeyDeleted);
  EXPECT_EQ(store().keyExists("a\\b"), kRegFileNotFound);
  std::vector<RegValue> values;
  // Listing a key that is gone gives kRegKeyDeleted, although keyExists answers kRegFileNotFound
  // for the same path. Callers have to expect both.
  EXPECT_EQ(store().listValues("a\\b", &values), kRegKeyDeleted);
  std::vector<std::string> subkeys;
  EXPECT_EQ(store().listSubKeys("a\\b", &subkeys), kRegKeyDeleted);
}

TEST_P(RegistryStoreTest, TheDeepestPathAllowedCanBeMadeAndDeleted) {
  // Each step adds two characters, a separator and a one-letter name, which gives the most levels
  // the length limit allows. With a limit of 5 it would stop at k\k\k, and one more level would
  // not fit.
  std::string deepest = "k";
  while (deepest.size() + 2 <= kMaxKeyPathLength) deepest += "\\k";
  ASSERT_EQ(store().createKey(deepest), kRegOk);
  EXPECT_EQ(store().keyExists(deepest), kRegOk);
  EXPECT_EQ(store().createKey(deepest + "\\k"), kRegBadPathName);
  // One call on the top key has to clear every level beneath it, at the greatest nesting a path
  // can have.
  EXPECT_EQ(store().deleteKey("k"), kRegOk);
  EXPECT_EQ(store().keyExists(deepest), kRegFileNotFound);
  std::vector<std::string> subkeys;
  ASSERT_EQ(store().listSubKeys("", &subkeys), kRegOk);
  EXPECT_TRUE(subkeys.empty());
}

TEST_P(RegistryStoreTest, HandlesEnforceTheirAccess) {
  const std::uint8_t one = 1, two = 2;
  ASSERT_EQ(open("K", RegAccess::Write).setValue("v", kRegBinary, &one, 1), kRegOk);
  ASSERT_EQ(store().createKey("K\\Existing"), kRegOk);

  RegistryKey reader = open("K", RegAccess::Read);
  EXPECT_EQ(reader.setValue("v", kRegBinary, &two, 1), kRegAccessDenied);
  EXPECT_EQ(reader.deleteValue("v"), kRegAccessDenied);
  EXPECT_EQ(query(reader, "v"), Bytes{1});
  RegStatus status = kRegOk;
  // createSubKey opens or creates. A read handle may open an existing subkey, in any case, but is
  // denied as soon as a key would have to be made, and nothing is left behind.
  EXPECT_FALSE(reader.createSubKey("Missing", RegAccess::Read, &status).isOpen());
  EXPECT_EQ(status, kRegAccessDenied);
  EXPECT_EQ(store().keyExists("K\\Missing"), kRegFileNotFound);
  EXPECT_TRUE(reader.createSubKey("EXISTING", RegAccess::Read, &status).isOpen());
  EXPECT_EQ(status, kRegOk);

  RegistryKey writer = open("K", RegAccess::Write);
  std::uint32_t size = 1;
  std::uint8_t byte = 0xEE;
  // Write access does not include reading: the query is denied and the caller's byte stays 0xEE.
  EXPECT_EQ(writer.queryValue("v", nullptr, &byte, &size), kRegAccessDenied);
  EXPECT_EQ(byte, 0xEE);
  // The missing parent "New" is made on the way. The new handle has the access asked for here, not
  // that of its write-only parent.
  RegistryKey sub = writer.createSubKey("New\\Deeper", RegAccess::ReadWrite, &status);
  EXPECT_EQ(status, kRegOk);
  EXPECT_EQ(sub.path(), "K\\New\\Deeper");
  EXPECT_EQ(store().keyExists("K\\New\\Deeper"), kRegOk);

  // Closed, moved-from and never-opened handles are all just closed.
  RegistryKey moved = std::move(writer);
  RegistryKey never;
  // The move carried the open key over, so this first close succeeds. In the loop, closing the
  // same handle again gives kRegInvalidHandle.
  EXPECT_EQ(moved.close(), kRegOk);
  for (RegistryKey* closed : {&moved, &writer, &never}) {
    EXPECT_FALSE(closed->isOpen());
    EXPECT_EQ(closed->queryValue("v", nullptr, &byte, &size), kRegInvalidHandle);
    EXPECT_EQ(closed->setValue("v", kRegBinary, &two, 1), kRegInvalidHandle);
    EXPECT_EQ(closed->deleteValue("v"), kRegInvalidHandle);
    EXPECT_FALSE(closed->createSubKey("x", RegAccess::Read, &status).isOpen());
    EXPECT_EQ(status, kRegInvalidHandle);
    EXPECT_EQ(closed->close(), kRegInvalidHandle);
  }
  // The refused writes of 2 above never reached the store.
  EXPECT_EQ(query(reader, "v"), Bytes{1});
}

TEST_P(RegistryStoreTest, BadPathsAndNamesAreRefused) {
  RegStatus status = kRegOk;
  const std::string longName(kMaxKeyNameLength + 1, 'n');
  // These are an empty inner name, a name one character over the limit, and control characters.
  // The length 5 keeps the zero byte and the "x" after it in the last string.
  for (std::string bad : {std::string("a\\\\b"), "a\\" + longName, std::string("a\nb"),
                          std::string("tab\there"), std::string("nul\0x", 5)}) {
    EXPECT_FALSE(RegistryKey::create(store(), bad, RegAccess::Write, &status).isOpen());
    EXPECT_EQ(status, kRegBadPathName);
    EXPECT_EQ(store().createKey(bad), kRegBadPathName);
  }
  // Stores take only canonical paths.
  EXPECT_EQ(store().createKey("\\a"), kRegBadPathName);
  // A trailing backslash is refused by the store itself, whereas RegistryKey::create below accepts
  // outer backslashes and strips them before the path gets there.
  EXPECT_EQ(store().keyExists("a\\"), kRegBadPathName);

  RegistryKey key = open("\\Software\\Korrin\\", RegAccess::ReadWrite);
  EXPECT_EQ(key.path(), "Software\\Korrin");
  const std::uint8_t x = 0;
  EXPECT_EQ(key.setValue(std::string(kMaxValueNameLength + 1, 'v'), kRegBinary, &x, 1),
            kRegInvalidParameter);
  EXPECT_EQ(key.setValue("new\nline", kRegBinary, &x, 1), kRegInvalidParameter);
  // A null pointer with a size above zero is an error, not an empty value.
  EXPECT_EQ(key.setValue("v", kRegBinary, nullptr, 1), kRegInvalidParameter);
  // Exactly at the limit is allowed; one character more was refused above.
  EXPECT_EQ(key.setValue(std::string(kMaxValueNameLength, 'v'), kRegBinary, &x, 1), kRegOk);
  // Size 2 covers the "d" and the literal's closing zero, and both come back.
  EXPECT_EQ(key.setValue("", kRegSz, "d", 2), kRegOk);  // the unnamed value
  EXPECT_EQ(query(key, ""), (Bytes{'d', 0}));
}

TEST(NormalizeKeyPath, GivesTheCanonicalFormOrNothing) {
  const std::string maxName(kMaxKeyNameLength, 'n');
  const struct {
    std::string in;
    // No value means that the path is refused. That differs from an empty string, which is the
    // valid path of the root.
    std::optional<std::string> out;
  } cases[] = {
      {"Software\\Korrin\\Marivelle", "Software\\Korrin\\Marivelle"},
      {"\\\\Software\\Korrin\\", "Software\\Korrin"},
      {"", ""},
      {"\\", ""},
      {"a\\\\b", std::nullopt},
      {" spaced \\ names ", " spaced \\ names "},
      {maxName, maxName},
      {maxName + "n", std::nullopt},
      {"bell\a", std::nullopt},
      {"del\x7f", std::nullopt},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  // Backslashes at either end are dropped, but a doubled one inside is an empty name and is
  // refused. Spaces are kept, 0x7f counts as a control character, and bytes above it pass through
  // unchanged.
  for (const auto& c : cases) EXPECT_EQ(normalizeKeyPath(c.in), c.out) << c.in;

  std::string longest = "k";
  while (longest.size() + 2 <= kMaxKeyPathLength) longest += "\\k";
  // The longest path must come back whole; one more level goes over the limit and yields nothing.
  EXPECT_EQ(normalizeKeyPath(longest), longest);
  EXPECT_EQ(normalizeKeyPath(longest + "\\k"), std::nullopt);
}

TEST(MemoryRegistry, AnUnavailableStoreFailsEveryOperationAndKeepsItsContents) {
  MemoryRegistry store;
  const std::uint8_t x = 5;
  ASSERT_EQ(store.createKey("K"), kRegOk);
  ASSERT_EQ(store.setValue("K", "v", kRegBinary, {&x, 1}), kRegOk);
  // Set only after "K" and its value are in place, so there is something to find again at the end.
  store.setUnavailable(true);

  RegStatus status = kRegOk;
  EXPECT_FALSE(RegistryKey::create(store, "K", RegAccess::Read, &status).isOpen());
  EXPECT_EQ(status, kRegCantOpen);
  RegValue v;
  std::vector<RegValue> values;
  std::vector<std::string> names;
  EXPECT_EQ(store.createKey("Other"), kRegCantOpen);
  // Even a plain existence check reports kRegCantOpen, so an unreachable store cannot be mistaken
  // for a missing key.
  EXPECT_EQ(store.keyExists("K"), kRegCantOpen);
  EXPECT_EQ(store.getValue("K", "v", &v), kRegCantOpen);
  EXPECT_EQ(store.setValue("K", "v", kRegBinary, {&x, 1}), kRegCantOpen);
  EXPECT_EQ(store.deleteValue("K", "v"), kRegCantOpen);
  EXPECT_EQ(store.deleteKey("K"), kRegCantOpen);
  EXPECT_EQ(store.listValues("K", &values), kRegCantOpen);
  EXPECT_EQ(store.listSubKeys("", &names), kRegCantOpen);

  store.setUnavailable(false);
  ASSERT_EQ(store.getValue("K", "v", &v), kRegOk);
  EXPECT_EQ(v.data, Bytes{5});
  // The refused createKey was not kept for later: the key is still missing once the store is back.
  EXPECT_EQ(store.keyExists("Other"), kRegFileNotFound);
}

TEST(MemoryRegistry, FailingWritesChangeNothingWhileReadsWork) {
  MemoryRegistry store;
  const std::uint8_t before = 1, after = 2;
  ASSERT_EQ(store.createKey("K"), kRegOk);
  ASSERT_EQ(store.setValue("K", "v", kRegBinary, {&before, 1}), kRegOk);
  store.setWritesFail(true);

  RegStatus status = kRegOk;
  // ReadWrite access is granted even though writes fail, so the trouble appears at the first
  // setValue and not at opening.
  RegistryKey key = RegistryKey::create(store, "K", RegAccess::ReadWrite, &status);
  EXPECT_EQ(status, kRegOk) << "opening an existing key writes nothing";
  EXPECT_FALSE(RegistryKey::create(store, "New", RegAccess::Write, &status).isOpen());
  EXPECT_EQ(status, kRegCantWrite);
  EXPECT_EQ(key.setValue("v", kRegBinary, &after, 1), kRegCantWrite);
  EXPECT_EQ(key.setValue("w", kRegBinary, &after, 1), kRegCantWrite);
  EXPECT_EQ(key.deleteValue("v"), kRegCantWrite);
  EXPECT_EQ(store.deleteKey("K"), kRegCantWrite);

  std::uint8_t read = 0;
  std::uint32_t size = 1;
  EXPECT_EQ(key.queryValue("v", nullptr, &read, &size), kRegOk);
  EXPECT_EQ(read, before);
  std::vector<RegValue> values;
  ASSERT_EQ(store.listValues("K", &values), kRegOk);
  // A count of one shows that the refused write of "w" left no entry and the refused deletes took
  // none away.
  EXPECT_EQ(values.size(), 1u);
  EXPECT_EQ(store.keyExists("New"), kRegFileNotFound);
}

}  // namespace
}  // namespace marivelle::store
