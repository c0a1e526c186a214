// marivelle-reg run as a program, as users and scripts run it.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>

#include "platform/sqlite/sqlite_registry.h"
#include "settings/settings_store.h"
#include "tests/platform/raw_database.h"
#include "tests/platform/read_only_folder.h"
#include "tests/platform/run_program.h"
#include "tests/platform/store_files.h"
#include "tests/platform/temp_dir.h"

namespace marivelle::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ProgramResult;
using testing::TempDir;

// The program's own key, and the way users name it to the tool.
const std::string kKey(settings::kRegistryKeyPath);
// The tests also pass the bare path and the HKEY_CURRENT_USER form. All three must reach the same
// key, since stored() looks values up by the bare path alone.
const std::string kUserKey = "HKCU\\" + kKey;

// GoogleTest builds a new fixture object for each test, so each starts with its own folder and
// without a database in it. The tool runs as a separate process and meets the test only through
// its exit code, its two output streams and the database file.
class MarivelleRegTest : public ::testing::Test {
 protected:
  // An empty store stands for db_. The path goes to the tool through the environment and not as an
  // argument, so args is exactly the command line under test.
  ProgramResult reg(const std::vector<std::string>& args, const std::string& input = {},
                    const std::string& store = {}) {
    return testing::runProgram(MARIVELLE_REG_PATH, args,
                               {{"MARIVELLE_REGISTRY", store.empty() ? db_ : store},
                                {"MARIVELLE_DEBUG", std::nullopt}},
                               input);
  }
  // The value as the store holds it, read without the tool.
  std::optional<RegValue> stored(const std::string& key, const std::string& name,
                                 const std::string& store = {}) {
    // The registry is opened anew for each call, so the value comes from the file as the tool left
    // it. Any result other than kRegOk becomes nullopt, which makes a missing value and a failed
    // read look alike to the caller.
    SqliteRegistry registry(store.empty() ? db_ : store);
    RegValue value;
    if (registry.getValue(key, name, &value) != kRegOk) return std::nullopt;
    return value;
  }
  static void expectOneLineError(const ProgramResult& r, const char* containing) {
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(r.err.rfind("marivelle-reg: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(containing), std::string::npos) << r.err;
    // The first newline must also be the last character: "a\nb\n" gives 1 against 3 and fails. An
    // empty string would pass, because size() - 1 wraps round to npos, but the prefix check above
    // has already failed for it.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }

  TempDir dir_;
  // The initialiser calls dir_, so dir_ has to stay declared before db_.
  std::string db_ = dir_.file("registry.db");
};

TEST_F(MarivelleRegTest, AddQueryAndDeleteValues) {
  // Between them the rows cover verbs, options and type names in either case, "-" as well as "/"
  // before an option, the three spellings of the key, an add without /t, the unnamed value through
  // /ve, and a key added without any value.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"add", kUserKey, "/v", "Rain", "/t", "REG_BINARY", "/d", "01"},
           {"ADD", kUserKey, "-V", "Rain Density", "-T", "reg_binary", "-D", "0A000000"},
           {"add", "HKEY_CURRENT_USER\\" + kKey, "/v", "Count", "/t", "REG_DWORD", "/d", "0x10"},
           {"add", kKey, "/v", "Image Directory", "/d", "/home/me/Pics"},
           {"add", kUserKey, "/ve", "/t", "REG_DWORD", "/d", "4294967295"},
           {"add", kUserKey + "\\Screen 0"},
       }) {
    const ProgramResult r = reg(args);
    EXPECT_EQ(r.exitCode, 0) << args[1] << " " << r.err;
    EXPECT_EQ(r.out + r.err, "") << "success is quiet";
  }
  EXPECT_EQ(stored(kKey, "Rain")->data, Bytes{1});
  EXPECT_EQ(stored(kKey, "Rain Density")->data, (Bytes{10, 0, 0, 0}));
  EXPECT_EQ(stored(kKey, "Count")->type, kRegDword);
  // 0x10 is 16, and a REG_DWORD is held as four bytes with the lowest first, hence 16, 0, 0, 0.
  EXPECT_EQ(stored(kKey, "Count")->data, (Bytes{16, 0, 0, 0}));
  // Text is stored with its closing zero: 13 characters make 14 bytes. No /t was given for this
  // value, so the type check below also fixes REG_SZ as the default.
  const Bytes pics{'/', 'h', 'o', 'm', 'e', '/', 'm', 'e', '/', 'P', 'i', 'c', 's', 0};
  EXPECT_EQ(stored(kKey, "Image Directory")->data, pics);
  EXPECT_EQ(stored(kKey, "Image Directory")->type, kRegSz);

  // Keys are found whatever the case, and the heading repeats the spelling that was typed. Values
  // come in the order they were added, numbers in decimal whatever form they were entered in, and
  // the subkey follows after a blank line.
  ProgramResult r = reg({"query", "software\\korrin\\marivelle"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "HKEY_CURRENT_USER\\software\\korrin\\marivelle\n"
            "    Rain    REG_BINARY    01\n"
            "    Rain Density    REG_BINARY    0A000000\n"
            "    Count    REG_DWORD    16\n"
            "    Image Directory    REG_SZ    /home/me/Pics\n"
            "    (Default)    REG_DWORD    4294967295\n"
            "\n"
            "HKEY_CURRENT_USER\\software\\korrin\\marivelle\\Screen 0\n");
  // A value name is matched without regard to case too, but here the output shows the stored
  // spelling, Count, and not the COUNT that was asked for.
  r = reg({"query", kUserKey, "/v", "COUNT"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "HKEY_CURRENT_USER\\" + kKey + "\n    Count    REG_DWORD    16\n");

  r = reg({"query", kUserKey, "/v", "Missing"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  expectOneLineError(r, "\"Missing\" does not exist");
  r = reg({"query", "Software\\Nowhere"});
  EXPECT_EQ(r.exitCode, 1);
  expectOneLineError(r, "Software\\Nowhere does not exist");
  EXPECT_EQ(SqliteRegistry(db_).keyExists("Software\\Nowhere"), kRegFileNotFound)
      << "query never creates";

  r = reg({"delete", kUserKey, "/v", "rain", "/f"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(stored(kKey, "Rain"));
  // The value is already gone, so /f does not turn a missing value into a success: it stands in
  // for the answer and leaves the error as it is.
  r = reg({"delete", kUserKey, "/v", "rain", "/f"});
  EXPECT_EQ(r.exitCode, 1);
  expectOneLineError(r, "does not exist");
  // Without /v the key goes with everything below it, so the program's own key disappears as well,
  // while the parent, Software, has to stay.
  r = reg({"delete", "Software\\Korrin", "/F"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(reg({"query", kUserKey}).exitCode, 1);
  EXPECT_EQ(SqliteRegistry(db_).keyExists("Software"), kRegOk);
}

TEST_F(MarivelleRegTest, OverwritingOrDeletingWithoutForceNeedsAnAnswer) {
  ASSERT_EQ(reg({"add", "K", "/v", "v", "/t", "REG_BINARY", "/d", "01"}).exitCode, 0);
  // Standard input is not a terminal here, so there is nobody to say yes.
  ProgramResult r = reg({"add", "K", "/v", "v", "/t", "REG_BINARY", "/d", "02"}, "yes\n");
  EXPECT_EQ(r.exitCode, 1);
  expectOneLineError(r, "/f");
  EXPECT_EQ(stored("K", "v")->data, Bytes{1});
  r = reg({"delete", "K", "/v", "v"}, "yes\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(stored("K", "v"));
  // Deleting a whole key is held to the same rule as deleting one value.
  r = reg({"delete", "K"}, "yes\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(stored("K", "v"));

  EXPECT_EQ(reg({"add", "K", "/v", "v", "/t", "REG_BINARY", "/d", "02", "/f"}).exitCode, 0);
  EXPECT_EQ(stored("K", "v")->data, Bytes{2});
}

TEST_F(MarivelleRegTest, ExportAndImportCarryEveryByteIntoAnotherStore) {
  // The path fills the first 13 bytes and zeros fill the rest, so the value is much longer than
  // its text. An export that stopped at the first zero would bring back a shorter value and fail
  // the comparison of data below.
  Bytes folder(settings::kPictureFolderSize, 0);
  std::memcpy(folder.data(), "/srv/pictures", 13);
  Bytes dirty = folder;
  // This byte lies well past the zero that ends the text. It shows that bytes behind the end of a
  // string are carried over too, and it needs kPictureFolderSize to be above 700.
  dirty[700] = 0x41;
  {
    // The block closes this connection before the tool opens the same file.
    SqliteRegistry source(db_);
    ASSERT_EQ(source.createKey(kKey + "\\Screen 0"), kRegOk);
    ASSERT_EQ(source.createKey("Other"), kRegOk);
    ASSERT_EQ(source.setValue(kKey, "Rain", kRegBinary, Bytes{1}), kRegOk);
    ASSERT_EQ(source.setValue(kKey, "Rain Density", kRegBinary, Bytes{10, 0, 0, 0}), kRegOk);
    ASSERT_EQ(source.setValue(kKey, "Image Directory", kRegSz, folder), kRegOk);
    ASSERT_EQ(source.setValue(kKey, "Dirty", kRegSz, dirty), kRegOk);
    // 0x1234 is none of the types named in these tests; the number itself has to survive the trip
    // through the text.
    ASSERT_EQ(source.setValue(kKey + "\\Screen 0", "x", 0x1234, Bytes{0, 1}), kRegOk);
    ASSERT_EQ(source.setValue("Other", "y", kRegDword, Bytes{1, 0, 0, 0}), kRegOk);
  }
  const std::string file = dir_.file("settings.txt");
  ProgramResult r = reg({"export", file});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The exported file must be readable and writable by its owner and by nobody else. The mask
  // limits the comparison to the nine read, write and execute bits.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  const std::string other = dir_.file("other.db");
  // other.db does not exist yet, so the import has to create the store as well as fill it.
  r = reg({"import", file}, {}, other);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* name : {"Rain", "Rain Density", "Image Directory", "Dirty"}) {
    const auto a = stored(kKey, name);
    const auto b = stored(kKey, name, other);
    ASSERT_TRUE(a && b) << name;
    EXPECT_EQ(a->type, b->type) << name;
    EXPECT_EQ(a->data, b->data) << name;
  }
  EXPECT_EQ(stored(kKey + "\\Screen 0", "x", other)->type, 0x1234u);
  // The whole store went across: exporting both gives the same text.
  EXPECT_EQ(reg({"export"}, {}, other).out, testing::readFileBytes(file));

  // Only one key, to standard output, and back in from standard input.
  r = reg({"export", "/k", "HKCU\\Other"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The four stored bytes 1, 0, 0, 0 are written as one number in eight hex digits with the
  // highest first, 00000001. The import below has to turn them round again.
  EXPECT_EQ(r.out, "Marivelle Registry 1\n\n[Other]\n\"y\"=dword:00000001\n");
  const std::string third = dir_.file("third.db");
  ASSERT_EQ(reg({"import", "-"}, r.out, third).exitCode, 0);
  EXPECT_EQ(stored("Other", "y", third)->data, (Bytes{1, 0, 0, 0}));
  // The first store also holds the Software tree, so its absence here shows that /k kept the
  // export to the one key.
  EXPECT_EQ(SqliteRegistry(third).keyExists("Software"), kRegFileNotFound);

  r = reg({"export", "-k", "Missing"});
  EXPECT_EQ(r.exitCode, 1);
  expectOneLineError(r, "does not exist");
}

TEST_F(MarivelleRegTest, ImportOfFaultyTextNamesTheLineAndChangesNothing) {
  ASSERT_EQ(reg({"add", "K", "/v", "v", "/t", "REG_BINARY", "/d", "01"}).exitCode, 0);
  const std::string file = dir_.file("bad.txt");
  testing::writeFileBytes(file, "Marivelle Registry 1\n[K]\n\"v\"=hex:02\n\"w\"=hex:xyz\n");
  ProgramResult r = reg({"import", file});
  EXPECT_EQ(r.exitCode, 1);
  expectOneLineError(r, "bad.txt: line 4: ");
  EXPECT_EQ(stored("K", "v")->data, Bytes{1});

  r = reg({"import", dir_.file("absent.txt")});
  EXPECT_EQ(r.exitCode, 1);
  expectOneLineError(r, "absent.txt");
  // The folder "absent" does not exist, and the export reports that instead of making it.
  r = reg({"export", dir_.file("absent/settings.txt")});
  EXPECT_EQ(r.exitCode, 1);
  expectOneLineError(r, "cannot create");

  // As an old Mac editor saves it: the whole file is one line that starts like a header.
  testing::writeFileBytes(file, "Marivelle Registry 1\r[K]\r\"v\"=hex:03\r");
  r = reg({"import", file});
  EXPECT_EQ(r.exitCode, 1);
  expectOneLineError(r,
                     "bad.txt: line 1: lines end with CR only; save the file with LF or CR LF "
                     "line endings");
  EXPECT_EQ(stored("K", "v")->data, Bytes{1});
}

TEST_F(MarivelleRegTest, ADamagedStoreIsSetAsideAndTheToolSaysWhereItWent) {
  // The verb still runs after the notice, on the new and empty store: add succeeds, query fails
  // because K is not there, and export has nothing to write but still exits 0.
  const struct {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    const char* after;  // the tool's own line after the notice, if any
  } cases[] = {
      {"add", {"add", "K", "/v", "v", "/t", "REG_BINARY", "/d", "01"}, 0, nullptr},
      {"query", {"query", "K"}, 1, "does not exist"},
      {"export", {"export"}, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string damaged = "not a database" + std::string(4096, '!');
    testing::writeFileBytes(db_, damaged);
    ProgramResult r = reg(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    std::smatch m;
    // The path is put into a pattern, so each special character in it gets a backslash first;
    // "registry.db" becomes "registry\.db". The group catches the name of the kept file, which
    // ends in a UTC time stamp and, where present, a dash and a number.
    const std::regex notice(
        "marivelle-reg: the option store " +
        std::regex_replace(db_, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
        R"( was damaged; it is kept as (\S+\.corrupt-\d{8}T\d{6}Z(-\d+)?))"
        " and a new, empty store has taken its place\n");
    ASSERT_TRUE(std::regex_search(r.err, m, notice)) << r.err;
    EXPECT_EQ(m.position(0), 0) << "the notice comes first: " << r.err;
    EXPECT_EQ(testing::readFileBytes(m[1].str()), damaged) << "the file named holds the old bytes";
    const std::string rest = m.suffix();
    if (c.after) {
      // The text behind the notice is wrapped in a result of its own, so it must again be a single
      // line with the program's prefix.
      expectOneLineError({r.exitCode, r.out, rest}, c.after);
    } else {
      EXPECT_EQ(rest, "");
    }
    // m refers to the characters of r.err, so its last use has to come before r is assigned again
    // below.
    std::filesystem::remove(m[1].str());

    r = reg({"query", "HKCU"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "") << "told once: the fresh store is sound";
  }
}

// The parameter is the way in which the folder is made read-only; the whole test runs once for
// each.
class MarivelleRegReadOnly : public ::testing::TestWithParam<testing::ReadOnlyWay> {};

TEST_P(MarivelleRegReadOnly, QueriesAndExportsWorkAndChangesAreRefusedClearly) {
  // The store gets a folder of its own because the whole folder is made read-only. The import file
  // lies outside it, so only the store can be the reason for a refusal.
  TempDir dir;
  const std::string folder = dir.file("config");
  std::filesystem::create_directory(folder);
  const std::string db = folder + "/registry.db";
  {
    SqliteRegistry store(db);
    ASSERT_EQ(store.createKey(kKey), kRegOk);
    ASSERT_EQ(store.setValue(kKey, "Rain", kRegBinary, Bytes{1}), kRegOk);
  }
  const std::string importFile = dir.file("settings.txt");
  testing::writeFileBytes(importFile, "Marivelle Registry 1\n[K]\n\"v\"=hex:02\n");
  const auto before = testing::listing(folder);

  // A null out marks the commands that must be refused. These include forced ones, since /f
  // answers the question about overwriting but cannot make the store writable.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* out;  // a part of standard output, for the verbs that succeed
  } cases[] = {
      {{"query", kUserKey}, 0, "    Rain    REG_BINARY    01\n"},
      {{"query", kUserKey, "/v", "Rain"}, 0, "Rain"},
      {{"export"}, 0, "\"Rain\"=hex:01\n"},
      {{"add", kUserKey, "/v", "Rain", "/t", "REG_BINARY", "/d", "00", "/f"}, 1, nullptr},
      {{"add", kUserKey}, 1, nullptr},
      {{"delete", kUserKey, "/v", "Rain", "/f"}, 1, nullptr},
      {{"delete", "HKCU\\Software", "/f"}, 1, nullptr},
      {{"import", importFile}, 1, nullptr},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    std::string skip;
    const auto r = testing::runProgramWithReadOnlyFolder(
        GetParam(), folder, MARIVELLE_REG_PATH, c.args,
        {{"MARIVELLE_REGISTRY", db}, {"MARIVELLE_DEBUG", std::nullopt}}, &skip);
    // No result means that this way is not available on the machine. GTEST_SKIP returns from the
    // test, so the remaining commands are not tried either.
    if (!r) GTEST_SKIP() << skip;
    EXPECT_EQ(r->exitCode, c.exitCode) << r->err;
    if (c.out) {
      EXPECT_NE(r->out.find(c.out), std::string::npos) << r->out;
      EXPECT_EQ(r->err, "") << "reading a store that cannot be changed is no news";
    } else {
      EXPECT_EQ(r->out, "");
      EXPECT_EQ(r->err,
                "marivelle-reg: the registry store " + db + " is read-only; nothing was changed\n");
    }
    // The listing is compared after the reads as well, so a query or an export must not leave
    // anything behind in the folder.
    EXPECT_EQ(testing::listing(folder), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, MarivelleRegReadOnly,
                         ::testing::Values(testing::ReadOnlyWay::Mount,
                                           testing::ReadOnlyWay::Permissions),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and they must differ from each other.
                           return info.param == testing::ReadOnlyWay::Mount
                                      ? std::string("ReadOnlyMount")
                                      : std::string("PermissionBits");
                         });

TEST_F(MarivelleRegTest, BadArgumentsExitWithUsageAndTouchNothing) {
  // Some rows sit right at a limit. 4294967296 is one more than the largest 32-bit number, which
  // the first test accepts; "abc" has an odd count of hex digits; "a\\\\b" is a path with an empty
  // part between two backslashes; and HKCU alone can be queried but not deleted.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"bogus"},
      {"query"},
      {"query", "K", "extra"},
      {"query", "K", "/x"},
      {"query", "a\\\\b"},
      {"add", "K", "/v"},
      {"add", "K", "/v", "a", "/ve"},
      {"add", "K", "/v", "a", "/v", "b"},
      {"add", "K", "/d", "1"},
      {"add", "K", "/v", "x", "/t", "REG_QWORD", "/d", "1"},
      {"add", "K", "/v", "x", "/t", "REG_DWORD", "/d", "12x"},
      {"add", "K", "/v", "x", "/t", "REG_DWORD", "/d", "4294967296"},
      {"add", "K", "/v", "x", "/t", "REG_DWORD", "/d", "-1"},
      {"add", "K", "/v", "x", "/t", "REG_BINARY", "/d", "abc"},
      {"add", "K", "/v", "x", "/t", "REG_BINARY", "/d", "zz"},
      {"delete", "HKCU", "/f"},
      {"import"},
      {"export", "a", "b"},
      {"export", "-o", "file"},
  };
  for (const auto& args : cases) {
    const ProgramResult r = reg(args);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    // Status 2 is for a command line that makes no sense; a well-formed request that fails gives
    // 1.
    EXPECT_EQ(r.exitCode, 2) << shown << r.err;
    EXPECT_EQ(r.err.rfind("marivelle-reg: ", 0), 0u) << shown << r.err;
    EXPECT_NE(r.err.find("Usage:"), std::string::npos) << shown;
    EXPECT_EQ(r.out, "") << shown;
  }
  // Not even the file may exist, so number and hex data have to be checked before the store is
  // opened, not only the option names.
  EXPECT_FALSE(std::filesystem::exists(db_)) << "bad arguments never open the store";

  // Help that was asked for is a success and goes to standard output, while the same usage text
  // after a mistake goes to standard error.
  for (const char* help : {"--help", "/?"}) {
    const ProgramResult r = reg({help});
    EXPECT_EQ(r.exitCode, 0) << help;
    EXPECT_NE(r.out.find("Usage:"), std::string::npos) << help;
    EXPECT_EQ(r.err, "") << help;
  }
}

// A store another program holds is not one that cannot be written: the tool says which it
// is, and a script can tell them apart by the exit status (read-only is 1, see above).
TEST_F(MarivelleRegTest, ABusyStoreIsInUseByAnotherProgramAndExitsThree) {
  {
    SqliteRegistry store(db_);
    ASSERT_EQ(store.createKey("K"), kRegOk);
    ASSERT_EQ(store.setValue("K", "v", kRegBinary, Bytes{1}), kRegOk);
  }
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"add", "K", "/v", "v", "/t", "REG_BINARY", "/d", "02", "/f"},
       " is in use by another program; nothing was changed; try again once it is free\n"},
      {{"query", "K"}, " is in use by another program; try again once it is free\n"},
  };
  {
    // Exclusive locking keeps every other connection out, readers too.
    testing::RawDatabase holder(db_);
    // In WAL mode BEGIN EXCLUSIVE alone would still let readers in, and the query below must be
    // shut out as well.
    ASSERT_EQ(holder.exec("PRAGMA locking_mode = EXCLUSIVE"), SQLITE_OK);
    ASSERT_EQ(holder.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.args[0]);
      const ProgramResult r = reg(c.args);
      EXPECT_EQ(r.exitCode, 3) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "marivelle-reg: the registry store " + db_ + c.said);
    }
    // Under exclusive locking SQLite keeps the file lock after the commit. It goes only when the
    // connection closes, so the block has to end before the store is read below.
    ASSERT_EQ(holder.exec("COMMIT"), SQLITE_OK);
  }
  EXPECT_EQ(stored("K", "v")->data, Bytes{1}) << "nothing was changed";
  const ProgramResult r = reg({"add", "K", "/v", "v", "/t", "REG_BINARY", "/d", "02", "/f"});
  EXPECT_EQ(r.exitCode, 0) << "free again, the same command works: " << r.err;
  EXPECT_EQ(stored("K", "v")->data, Bytes{2});
}

TEST_F(MarivelleRegTest, AStoreThatCannotBeUsedExitsOne) {
  std::filesystem::create_directory(db_);  // a folder where the database should be
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"query", "K"}, {"add", "K", "/v", "v", "/d", "x"}, {"export"}}) {
    const ProgramResult r = reg(args);
    EXPECT_EQ(r.exitCode, 1) << args[0];
    expectOneLineError(r, "cannot be used");
  }
  // With all three variables given as nullopt the tool has nothing to build a path from, and the
  // error has to name the variable that the user can set.
  const ProgramResult r = testing::runProgram(
      MARIVELLE_REG_PATH, {"query", "K"},
      {{"MARIVELLE_REGISTRY", std::nullopt}, {"XDG_CONFIG_HOME", std::nullopt},
       {"HOME", std::nullopt}});
  EXPECT_EQ(r.exitCode, 1);
  expectOneLineError(r, "MARIVELLE_REGISTRY");
}

}  // namespace
}  // namespace marivelle::platform
