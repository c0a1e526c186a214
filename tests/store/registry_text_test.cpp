// The text form: what export writes, that import gives back the very bytes, and how the
// parser treats hand-written and hostile text.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/memory/memory_registry.h"
#include "store/registry_text.h"

namespace marivelle::store {
namespace {

using namespace platform;

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

void put(RegistryStore& store, std::string_view key, std::string_view name, RegType type,
         const Bytes& data) {
  ASSERT_EQ(store.createKey(key), kRegOk);
  ASSERT_EQ(store.setValue(key, name, type, data), kRegOk);
}

// Every key (depth first) with its values, read straight from the store.
struct Snapshot {
  std::vector<std::string> keys;
  std::vector<std::pair<std::string, RegValue>> values;
};
bool operator==(const Snapshot& a, const Snapshot& b) {
  return a.keys == b.keys && a.values == b.values;
}

Snapshot snapshot(RegistryStore& store, const std::string& path = "") {
  Snapshot s;
  std::vector<std::string> pending{path};
  while (!pending.empty()) {
    const std::string key = pending.back();
    pending.pop_back();
    s.keys.push_back(key);
    std::vector<RegValue> values;
    std::vector<std::string> subkeys;
    EXPECT_EQ(store.listValues(key, &values), kRegOk);
    EXPECT_EQ(store.listSubKeys(key, &subkeys), kRegOk);
    for (RegValue& v : values) s.values.emplace_back(key, std::move(v));
    for (auto it = subkeys.rbegin(); it != subkeys.rend(); ++it)
      pending.push_back(key.empty() ? *it : key + "\\" + *it);
  }
  return s;
}

std::string exported(RegistryStore& store, std::string_view root = "") {
  RegStatus status = -1;
  std::string text = exportRegistryText(store, root, &status);
  EXPECT_EQ(status, kRegOk);
  return text;
}

TEST(RegistryText, ExportWritesEachValueInItsReadableForm) {
  MemoryRegistry store;
  const std::string key = "Software\\Korrin\\Marivelle";
  Bytes folder(1024, 0);
  std::memcpy(folder.data(), "/home/me/Pictures", 17);
  Bytes wide(30);
  for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<std::uint8_t>(i);
  put(store, key, "Rain", kRegBinary, {1});
  put(store, key, "Rain Density", kRegBinary, {10, 0, 0, 0});
  put(store, key, "Count", kRegDword, {10, 0, 0, 0});
  put(store, key, "Image Directory", kRegSz, folder);
  put(store, key, "Title", kRegSz, bytesOf(std::string_view("say \"hi\" \\ bye\0", 15)));
  put(store, key, "Odd", 7, {0x41, 0, 0});
  put(store, key, "", kRegSz, {'d', 0});
  put(store, key, "Wide", kRegBinary, wide);
  put(store, key, "Short Dword", kRegDword, {1, 2});
  ASSERT_EQ(store.createKey(key + "\\Screen 1"), kRegOk);
  put(store, key + "\\screen 0", "AllScreensSame", kRegBinary, {});

  EXPECT_EQ(exported(store),
            "Marivelle Registry 1\n"
            "\n"
            "[Software]\n"
            "\n"
            "[Software\\Korrin]\n"
            "\n"
            "[Software\\Korrin\\Marivelle]\n"
            "\"Rain\"=hex:01\n"
            "\"Rain Density\"=hex:0a,00,00,00\n"
            "\"Count\"=dword:0000000a\n"
            "\"Image Directory\"=sz(1024):\"/home/me/Pictures\"\n"
            "\"Title\"=sz:\"say \\\"hi\\\" \\\\ bye\"\n"
            "\"Odd\"=hex(7):41,00,00\n"
            "@=sz:\"d\"\n"
            "\"Wide\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,\\\n"
            "  15,16,17,18,19,1a,1b,1c,1d\n"
            "\"Short Dword\"=hex(4):01,02\n"
            "\n"
            "[Software\\Korrin\\Marivelle\\screen 0]\n"
            "\"AllScreensSame\"=hex:\n"
            "\n"
            "[Software\\Korrin\\Marivelle\\Screen 1]\n");

  EXPECT_EQ(exported(store, "SOFTWARE\\korrin\\marivelle\\Screen 1"),
            "Marivelle Registry 1\n\n[SOFTWARE\\korrin\\marivelle\\Screen 1]\n")
      << "the root of an export is written as it was asked for";
  RegStatus status = kRegOk;
  EXPECT_EQ(exportRegistryText(store, "Software\\Missing", &status), "");
  EXPECT_EQ(status, kRegFileNotFound);
}

TEST(RegistryText, ExportThenImportGivesBackTheVeryBytes) {
  Bytes folder(1024, 0);
  std::memcpy(folder.data(), "/srv/pics", 9);
  Bytes dirtyFolder = folder;
  dirtyFolder[500] = 0x33;  // filler that carries no meaning, but must survive
  Bytes big(kMaxValueSize);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  const struct {
    const char* name;
    RegType type;
    Bytes data;
    const char* form;  // how export writes it
  } cases[] = {
      {"1 byte", kRegBinary, {0xff}, "=hex:ff"},
      {"4 bytes", kRegBinary, {1, 2, 3, 4}, "=hex:01"},
      {"1024-byte folder", kRegSz, folder, "=sz(1024):\"/srv/pics\""},
      {"non-zero filler", kRegSz, dirtyFolder, "=hex(1):"},
      {"no terminator", kRegSz, bytesOf("abc"), "=hex(1):61,62,63"},
      {"empty sz", kRegSz, {}, "=hex(1):"},
      {"only a zero byte", kRegSz, {0}, "=sz:\"\""},
      {"zeros only", kRegSz, {0, 0, 0}, "=sz(3):\"\""},
      {"control character", kRegSz, bytesOf(std::string_view("a\tb\0", 4)), "=hex(1):"},
      {"line break", kRegSz, bytesOf(std::string_view("a\nb\0", 4)), "=hex(1):"},
      {"not UTF-8", kRegSz, {0xff, 'a', 0}, "=hex(1):"},
      {"overlong UTF-8", kRegSz, {0xc0, 0x80, 0}, "=hex(1):"},
      {"UTF-16 surrogate", kRegSz, {0xed, 0xa0, 0x80, 0}, "=hex(1):"},
      {"cut-off UTF-8", kRegSz, {'x', 0xe2, 0x82, 0}, "=hex(1):"},
      {"UTF-8 text", kRegSz, bytesOf(std::string_view("W\xc3\xa4sser \xf0\x9f\x8c\x8a\0", 13)),
       "=sz:\"W\xc3\xa4sser \xf0\x9f\x8c\x8a\""},
      {"quotes and backslashes", kRegSz, bytesOf(std::string_view("\\\"\\\\\"\0", 6)),
       "=sz:\"\\\\\\\"\\\\\\\\\\\"\""},
      {"dword", kRegDword, {0x78, 0x56, 0x34, 0x12}, "=dword:12345678"},
      {"3-byte dword", kRegDword, {1, 2, 3}, "=hex(4):01,02,03"},
      {"empty binary", kRegBinary, {}, "=hex:\n"},
      {"unknown type", 0xfedcba98, {9}, "=hex(fedcba98):09"},
      {"largest value", kRegBinary, big, "=hex:00,07,0e"},
  };
  MemoryRegistry original;
  for (const auto& c : cases) put(original, "K\\Sub", c.name, c.type, c.data);
  put(original, "", "at the root", kRegBinary, {5});
  const std::string text = exported(original);
  for (const auto& c : cases)
    EXPECT_NE(text.find("\"" + std::string(c.name) + "\"" + c.form), std::string::npos) << c.name;

  MemoryRegistry copy;
  std::string error;
  ASSERT_EQ(importRegistryText(copy, text, &error), kRegOk) << error;
  EXPECT_TRUE(snapshot(copy) == snapshot(original));
  EXPECT_EQ(exported(copy), text);
}

TEST(RegistryText, KeyNamesThatLookLikeSyntaxSurviveTheRoundTrip) {
  MemoryRegistry original;
  for (const char* key : {"HKCU", "hkey_current_user\\x", "-dash", "a]b", "[x]", " spaced ",
                          "semi;colon", "#hash"})
    put(original, key, "v", kRegBinary, {1});
  const std::string text = exported(original);
  MemoryRegistry copy;
  std::string error;
  ASSERT_EQ(importRegistryText(copy, text, &error), kRegOk) << error << "\n" << text;
  EXPECT_TRUE(snapshot(copy) == snapshot(original)) << text;
}

TEST(RegistryText, ImportAcceptsHandWrittenText) {
  MemoryRegistry store;
  put(store, "Old\\Deep", "x", kRegBinary, {1});
  put(store, "Keep", "gone", kRegBinary, {1});
  put(store, "Keep", "stays", kRegBinary, {2});
  const std::string text =
      "\xef\xbb\xbf" "Marivelle Registry 1\r\n"
      "; a comment\r\n"
      "  # another\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Korrin]\r\n"
      "\"Plain\"=\"text\"\r\n"
      "  \"Spaced\" = HEX:0A, 0b ,\\\r\n"
      "      0c\r\n"
      "\"Number\"=DWORD:1f\r\n"
      "@=sz(4):\"ab\"\r\n"
      "[hkcu]\r\n"
      "\"Root\"=hex(0):\r\n"
      "[-Old]\r\n"
      "[Keep]\r\n"
      "\"gone\"=-\r\n"
      "\"never there\"=-\r\n"
      "[-Never\\There]\r\n";
  std::string error;
  ASSERT_EQ(importRegistryText(store, text, &error), kRegOk) << error;

  const struct {
    std::string key, name;
    RegType type;
    Bytes data;
  } expected[] = {
      {"Software\\Korrin", "Plain", kRegSz, {'t', 'e', 'x', 't', 0}},
      {"Software\\Korrin", "Spaced", kRegBinary, {10, 11, 12}},
      {"Software\\Korrin", "Number", kRegDword, {0x1f, 0, 0, 0}},
      {"Software\\Korrin", "", kRegSz, {'a', 'b', 0, 0}},
      {"", "Root", kRegNone, {}},
      {"Keep", "stays", kRegBinary, {2}},
  };
  for (const auto& e : expected) {
    RegValue v;
    ASSERT_EQ(store.getValue(e.key, e.name, &v), kRegOk) << e.name;
    EXPECT_EQ(v.type, e.type) << e.name;
    EXPECT_EQ(v.data, e.data) << e.name;
  }
  RegValue v;
  EXPECT_EQ(store.getValue("Keep", "gone", &v), kRegFileNotFound);
  EXPECT_EQ(store.keyExists("Old"), kRegFileNotFound);
  EXPECT_EQ(store.keyExists("Old\\Deep"), kRegFileNotFound);
}

TEST(RegistryText, FaultsAreReportedWithTheirLine) {
  const std::string h = std::string(kRegistryTextHeader) + "\n";
  const std::string longKey(kMaxKeyNameLength + 1, 'k');
  const std::string longName(kMaxValueNameLength + 1, 'n');
  std::string tooMuchHex = "[k]\n\"v\"=hex:";
  for (std::size_t i = 0; i <= kMaxValueSize; ++i) tooMuchHex += i % 1000 == 999 ? "00,\\\n" : "00,";
  tooMuchHex += "00\n";
  const struct {
    std::string text;
    std::size_t line;
    const char* message;
  } cases[] = {
      {"", 1, "first line must be"},
      {"Windows Registry Editor Version 5.00\n", 1, "not a registry text"},
      {"Marivelle Registry 2\n", 1, "unsupported format version"},
      // Line ends of CR alone make the whole file one line, whose start looks like a header.
      {"Marivelle Registry 1\r[k]\r\"a\"=hex:01\r", 1, "lines end with CR only; save the file"},
      {h + "[k]\n\"a\"=hex:01\r\"b\"=hex:02\n", 3, "lines end with CR only"},
      {h + "[k]\n\"a\"=hex:01,\\\n 02\r\"b\"=hex:02\n", 4, "lines end with CR only"},
      {h + "\"a\"=hex:01\n", 2, "must follow a [key]"},
      {h + "[-k]\n\"a\"=hex:01\n", 3, "must follow a [key]"},
      {h + "\n\n[k]\n\"a\"=hex:0g\n", 5, "two hex digits"},
      {h + "[k]\r\n\"a\"=hex:01,\\\r\n  02,\r\n", 4, "after ','"},
      {h + "[k]\n\"a\"=hex:01,\\", 3, "past the end"},
      {h + "[k]\n\"a\"=hex:01 02\n", 3, "expected ','"},
      {h + "[k\n", 2, "must end with ']'"},
      {h + "[a\\\\b]\n", 2, "empty key name"},
      {h + "[a\\" + longKey + "]\n", 2, "longer than 255"},
      {h + "[a\tb]\n", 2, "control character"},
      {h + "[-HKCU]\n", 2, "root key cannot be deleted"},
      {h + "[k]\n\"a\"=sz(2):\"abc\"\n", 3, "no room"},
      {h + "[k]\n\"a\"=sz(1048577):\"\"\n", 3, "must be 1 to"},
      {h + "[k]\n\"a\"=sz(x):\"\"\n", 3, "decimal size"},
      {h + "[k]\n\"a\"=dword:123456789\n", 3, "more than 8 hex digits"},
      {h + "[k]\n\"a\"=dword:12 x\n", 3, "unexpected text"},
      {h + "[k]\n\"a\"=hex(1g):00\n", 3, "expected ')'"},
      {h + "[k]\n\"a\"=\"x\ty\"\n", 3, "control character"},
      {h + "[k]\n\"a\"=\"x\\n\"\n", 3, "unknown escape"},
      {h + "[k]\n\"a\"=\"abc\n", 3, "missing closing quote"},
      {h + "[k]\n\"a\"=\"abc\" x\n", 3, "after the closing quote"},
      {h + "[k]\n\"a\" hex:01\n", 3, "expected '='"},
      {h + "[k]\n\"a\"=qword:01\n", 3, "unknown value form"},
      {h + "[k]\ngarbage\n", 3, "expected a [key] section"},
      {h + "[k]\n\"" + longName + "\"=hex:\n", 3, "value name is longer"},
      {h + tooMuchHex, 1051, "larger than 1048576"},
      {h + "[k]\n; " + std::string(kMaxRegistryTextLineLength, 'x') + "\n", 3, "line is longer"},
  };
  for (const auto& c : cases) {
    const RegTextParseResult result = parseRegistryText(c.text);
    ASSERT_FALSE(result.ok()) << c.message;
    EXPECT_TRUE(result.entries.empty()) << c.message;
    EXPECT_EQ(result.error->line, c.line) << c.message << ": " << result.error->message;
    EXPECT_NE(result.error->message.find(c.message), std::string::npos)
        << "expected \"" << c.message << "\", got \"" << result.error->message << "\"";
  }
}

TEST(RegistryText, ImportChangesNothingWhenTheTextHasAFault) {
  MemoryRegistry store;
  put(store, "K", "v", kRegBinary, {1});
  const Snapshot before = snapshot(store);
  std::string error;
  EXPECT_EQ(importRegistryText(store,
                               "Marivelle Registry 1\n[K]\n\"v\"=hex:02\n[-K]\n[New]\n\"w\"=hex:zz\n",
                               &error),
            kRegInvalidParameter);
  EXPECT_EQ(error.rfind("line 6: ", 0), 0u) << error;
  EXPECT_TRUE(snapshot(store) == before);
}

TEST(RegistryText, ImportReportsTheLineTheStoreRefused) {
  MemoryRegistry store;
  put(store, "K", "v", kRegBinary, {1});
  store.setWritesFail(true);
  std::string error;
  EXPECT_EQ(importRegistryText(store, "Marivelle Registry 1\n[K]\n\n\"v\"=hex:02\n", &error),
            kRegCantWrite);
  EXPECT_EQ(error.rfind("line 4: ", 0), 0u) << error;
}

TEST(RegistryText, RootPrefixesAreDroppedOnce) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"HKEY_CURRENT_USER\\Software", "Software"},
      {"hkcu\\Software", "Software"},
      {"HKCU", ""},
      {"HKCU\\", ""},
      {"HKCU\\HKCU", "HKCU"},
      {"HKCUX\\Software", "HKCUX\\Software"},
      {"Software\\HKCU", "Software\\HKCU"},
  };
  for (const auto& c : cases) EXPECT_EQ(stripUserRootPrefix(c.in), c.out) << c.in;
  EXPECT_EQ(displayKeyPath(""), "HKEY_CURRENT_USER");
  EXPECT_EQ(displayKeyPath("Software\\Korrin"), "HKEY_CURRENT_USER\\Software\\Korrin");
}

}  // namespace
}  // namespace marivelle::store
