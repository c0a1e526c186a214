// The database store on disk: files, sharing between processes, and broken or busy files.

#include "platform/sqlite/sqlite_registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "settings/settings_store.h"
#include "store/registry_messages.h"
#include "tests/platform/raw_database.h"
#include "tests/platform/read_only_folder.h"
#include "tests/platform/run_program.h"
#include "tests/platform/store_files.h"
#include "tests/platform/temp_dir.h"

namespace marivelle::platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::Found;
using testing::RawDatabase;
using testing::FoundCase;
using testing::kFoundCases;
using testing::kStoreFileKey;
using testing::listing;
using testing::makeFound;
using testing::readFileBytes;
using testing::TempDir;
using testing::writeFileBytes;

// Keeps the low twelve bits, so set-id and sticky bits count as well as the nine permission bits.
// A path that cannot be looked at gives -1, which equals no real mode, so a missing file fails a
// mode check instead of passing it.
int modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Files in dir whose names start with prefix, sorted.
std::vector<std::string> filesStartingWith(const fs::path& dir, const std::string& prefix) {
  std::vector<std::string> names;
  // Without an error code argument this throws when the folder cannot be read, so a vanished
  // folder cannot pass for one with no matching files.
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  // Directory order is unspecified. Sorting puts a name ahead of the same name with a suffix, and
  // the test of broken files relies on that to find the database first and its "-wal" second.
  std::sort(names.begin(), names.end());
  return names;
}

// Sets or removes one environment variable for the life of a scope, then puts back what was there.
// Several in one scope are undone in reverse order. The environment belongs to the whole process,
// so a store or path that depends on it must be made while the object lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before the change, because setenv and unsetenv may invalidate the
    // pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, and the destructor uses it again, so the name must outlive the
  // object. The string literals passed here do.
  const char* name_;
  // Empty optional means the variable was not set at all, which is restored by removing it; a
  // variable set to empty text is restored as such.
  std::optional<std::string> old_;
};

// Creates the key first and writes a one-byte binary value only if that worked. The status is that
// of the first step to fail, so an expected error from here may come from either call.
RegStatus putByte(RegistryStore& store, std::string_view key, std::string_view name,
                  std::uint8_t byte) {
  RegStatus s = store.createKey(key);
  return s == kRegOk ? store.setValue(key, name, kRegBinary, {&byte, 1}) : s;
}

// Looks at the root's own values and subkeys only. A listing that fails also gives false, so a
// store that cannot be read is not taken for an empty one.
bool storeIsEmpty(RegistryStore& store) {
  std::vector<RegValue> values;
  std::vector<std::string> subkeys;
  return store.listValues("", &values) == kRegOk && store.listSubKeys("", &subkeys) == kRegOk &&
         values.empty() && subkeys.empty();
}

TEST(SqliteRegistry, CreatesItsFolderAndFilePrivatelyWithAVersionedSchema) {
  TempDir dir;
  struct ScopedUmask {
    // Fixes the umask at 022, so that 0700 and 0600 below must come from the store itself: under a
    // umask of 077 ordinary creation modes would give the same results by accident. The destructor
    // restores the old mask even when an ASSERT leaves the test early.
    mode_t old = ::umask(022);
    ~ScopedUmask() { ::umask(old); }
  } mask;
  fs::create_directory(dir.path() / "shared");
  fs::permissions(dir.path() / "shared", fs::perms(0755));
  const std::string path = dir.file("shared/a/b/registry.db");
  {
    SqliteRegistry store(path);
    EXPECT_FALSE(fs::exists(dir.path() / "shared/a")) << "nothing is made before it is used";
    ASSERT_EQ(putByte(store, settings::kRegistryKeyPath, "Rain", 1), kRegOk);
    EXPECT_EQ(modeOf(dir.file("shared/a")), 0700);
    EXPECT_EQ(modeOf(dir.file("shared/a/b")), 0700);
    EXPECT_EQ(modeOf(path), 0600);
    // Whether a log lies beside the database at this moment is left open; only its mode is checked
    // if it does.
    if (fs::exists(path + "-wal")) {
      EXPECT_EQ(modeOf(path + "-wal"), 0600);
    }
    EXPECT_EQ(modeOf(dir.file("shared")), 0755) << "existing folders are left alone";

    // A second connection reads both settings from the file while the store is still open, so they
    // are seen as another program would see them.
    RawDatabase raw(path);
    EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.text("PRAGMA user_version"), std::to_string(kRegistrySchemaVersion));
  }
  // The first store is closed by now, so the value has to come from disk. Key and value name are
  // given in another letter case than at least the value was written in ("Rain"), which shows that
  // lookup ignores case.
  SqliteRegistry again(path);
  RegValue value;
  ASSERT_EQ(again.getValue("software\\korrin\\marivelle", "RAIN", &value), kRegOk);
  EXPECT_EQ(value.data, Bytes{1});
}

TEST(SqliteRegistry, TwoProcessesWritingAtOnceLoseNothing) {
  TempDir dir;
  const std::string path = dir.file("registry.db");  // made by the children, at the same time
  constexpr int kWriters = 2, kValues = 150;
  // A starting gate: nothing is ever written to this pipe. A read on it returns once the last copy
  // of the write end is closed.
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    // The fork comes before any store is opened in this test, since a SQLite connection must not
    // be carried across a fork. Each child opens its own.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child must close its own copy of the write end first; otherwise its read would wait for
    // an end of file that it is itself holding back.
    if (pid == 0) {
      ::close(gate[1]);
      char c;
      (void)::read(gate[0], &c, 1);  // both start when the parent closes the pipe
      // The child leaves through _exit, which runs no destructors, so this store is never closed
      // in an orderly way and the parent later reads what such a process left behind.
      SqliteRegistry store(path);
      int failures = 0;
      for (int i = 0; i < kValues; ++i) {
        // Both create the same subkeys and write their own values into one key.
        const std::string sub = "Shared\\Sub" + std::to_string(i % 10);
        // Creating a key that is already there must also give kRegOk, because the other writer, or
        // an earlier turn of this loop, has often made the same one.
        if (store.createKey(sub) != kRegOk) ++failures;
        const std::string name = "w" + std::to_string(writer) + "-" + std::to_string(i);
        // Writer and index can both be read back from the number: writer 1 at index 149 stores
        // 100149. The four bytes are in the machine's own order, which the parent undoes with
        // memcpy.
        const std::uint32_t data = static_cast<std::uint32_t>(writer * 100000 + i);
        if (store.setValue("Shared", name, kRegDword,
                           {reinterpret_cast<const std::uint8_t*>(&data), 4}) != kRegOk)
          ++failures;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child exits with 0 only when all its creates and writes succeeded, so even an error that
    // lost no data, such as a busy status, fails the test here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer saw an error";
  }

  SqliteRegistry store(path);
  std::vector<RegValue> values;
  ASSERT_EQ(store.listValues("Shared", &values), kRegOk);
  // Keyed by name, so a name listed twice would count once and the size check below would not be
  // met by duplicates.
  std::map<std::string, std::uint32_t> found;
  for (const RegValue& v : values) {
    ASSERT_EQ(v.data.size(), 4u);
    std::uint32_t data;
    std::memcpy(&data, v.data.data(), 4);
    found[v.name] = data;
  }
  // Two writers with 150 values each make 300 names. This has to stand before the loop below:
  // operator[] there adds a missing name with value 0, which would change the size and would even
  // match the 0 expected for "w0-0".
  EXPECT_EQ(found.size(), std::size_t{kWriters * kValues});
  for (int writer = 0; writer < kWriters; ++writer)
    for (int i = 0; i < kValues; ++i)
      EXPECT_EQ(found["w" + std::to_string(writer) + "-" + std::to_string(i)],
                static_cast<std::uint32_t>(writer * 100000 + i));
  std::vector<std::string> subkeys;
  ASSERT_EQ(store.listSubKeys("Shared", &subkeys), kRegOk);
  // The index modulo 10 gives Sub0 to Sub9, made by both writers, so ten names must remain and not
  // twenty.
  EXPECT_EQ(subkeys.size(), 10u);
}

TEST(SqliteRegistry, ABrokenFileIsSetAsideAndAFreshStoreTakesItsPlace) {
  // Two blocks of 4096 bytes that lack the header every SQLite file starts with.
  const std::string garbage(8192, '\x5A');
  const struct {
    const char* what;
    bool damagePage;  // else the whole file is replaced by garbage
  } cases[] = {{"not a database at all", false}, {"a database with a damaged page", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("registry.db");
    {
      SqliteRegistry store(path);
      // Fifty subkeys make the file grow past 8192 bytes, which the page damage below needs.
      for (int i = 0; i < 50; ++i)
        ASSERT_EQ(putByte(store, "K\\Sub" + std::to_string(i), "v", 1), kRegOk);
    }
    // Read after the block has closed the store, so that no connection is still working on the
    // file while it is altered.
    std::string old = readFileBytes(path);
    ASSERT_GT(old.size(), 8192u);
    // Bytes 4096 to 8191 are overwritten and the first 4096 stay as they were. The header is
    // therefore still valid, and the damage shows only when the contents are read, unlike in the
    // other case, where the first bytes already give it away.
    if (c.damagePage)
      old.replace(4096, 4096, garbage.substr(0, 4096));  // the first table's root page
    else
      old = garbage;
    writeFileBytes(path, old);
    const std::string oldLog = "stale log bytes";
    // A log left beside a replaced database belongs to the old file. It has to move away together
    // with it, or the fresh database would start out next to a foreign log.
    writeFileBytes(path + "-wal", oldLog);

    ::testing::internal::CaptureStderr();
    SqliteRegistry store(path);
    std::vector<RegistryNotice> observed;
    // The observer has to be in place before the first operation, because the constructor does not
    // touch the file: the damage is found, and reported, by the listing in storeIsEmpty.
    store.setNoticeObserver([&](const RegistryNotice& n) { observed.push_back(n); });
    EXPECT_TRUE(storeIsEmpty(store));
    EXPECT_EQ(putByte(store, "New", "v", 2), kRegOk);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the store itself prints nothing";

    const auto aside = filesStartingWith(dir.path(), "registry.db.corrupt-");
    // Exactly two: the old database and its log.
    ASSERT_EQ(aside.size(), 2u);
    EXPECT_TRUE(std::regex_match(aside[0], std::regex(R"(registry\.db\.corrupt-\d{8}T\d{6}Z)")))
        << aside[0];
    // The log takes the database's new name plus "-wal", so the pair still belongs together by
    // SQLite's naming and can be opened or examined as one.
    EXPECT_EQ(aside[1], aside[0] + "-wal");
    EXPECT_TRUE(readFileBytes(dir.file(aside[0])) == old) << "the old bytes are kept";
    EXPECT_EQ(readFileBytes(dir.file(aside[1])), oldLog);
    EXPECT_EQ(modeOf(path), 0600);

    // Told once, with the place the old file went, to the observer and to whoever asks.
    const RegistryNotice expected{RegistryNotice::Kind::DamagedFileKept, path, dir.file(aside[0])};
    // Both routes deliver the same notice: having been told to the observer does not remove it
    // from what takeNotices hands out.
    EXPECT_EQ(observed, std::vector<RegistryNotice>{expected});
    EXPECT_EQ(store.takeNotices(), std::vector<RegistryNotice>{expected});
    EXPECT_TRUE(store.takeNotices().empty()) << "each notice is handed out once";
    const std::string text = store::registryNoticeText(expected);
    EXPECT_NE(text.find(path + " was damaged"), std::string::npos) << text;
    EXPECT_NE(text.find("kept as " + dir.file(aside[0])), std::string::npos) << text;

    // Opened anew from disk: the value written after the replacement is there, and the old key "K"
    // is not, so nothing of the damaged file was carried over.
    SqliteRegistry reopened(path);
    RegValue v;
    EXPECT_EQ(reopened.getValue("New", "v", &v), kRegOk);
    EXPECT_EQ(reopened.keyExists("K"), kRegFileNotFound);
    EXPECT_TRUE(reopened.takeNotices().empty()) << "a sound store has nothing to tell";
  }
}

TEST(SqliteRegistry, ASecondBrokenFileDoesNotReplaceTheFirstCopy) {
  TempDir dir;
  const std::string path = dir.file("registry.db");
  // A set, so that the copies can be compared by contents alone, whatever names they were given.
  const std::set<std::string> broken = {"first broken file" + std::string(4096, 'x'),
                                         "second broken file" + std::string(4096, 'y')};
  // Usually within the same second, so both want the same name.
  for (const std::string& bytes : broken) {
    writeFileBytes(path, bytes);
    SqliteRegistry store(path);
    // The question about the root key is what makes the store open the file, set it aside and
    // start afresh; constructing it alone would do nothing.
    EXPECT_EQ(store.keyExists(""), kRegOk);
  }
  std::set<std::string> contents;
  for (const auto& name : filesStartingWith(dir.path(), "registry.db.corrupt-"))
    contents.insert(readFileBytes(dir.file(name)));
  // Had the second copy taken the first one's name, only one of the two contents would be found.
  // Equality also rules out any further file with other contents.
  EXPECT_EQ(contents, broken);
}

TEST(SqliteRegistry, APathThatCannotHoldAStoreFailsCleanlyAndIsRetried) {
  const struct {
    const char* what;
    bool debug;
    bool blockWithFile;  // a file where the folder must go; else a folder where the file goes
    const char* problem;  // what the user is told, after the file's name
  } cases[] = {
      {"a folder in the file's place", false, false, "is not a regular file"},
      {"a file in the folder's place", false, true, "cannot be created: its folder cannot be made"},
      {"a folder in the file's place, with diagnostics", true, false, "is not a regular file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::ostringstream diagnostics;
    // With a blocking file, "parent" is a file and the store's path is "parent/registry.db" below
    // it. Otherwise blocker and path are the same, and a folder sits where the database should be.
    const std::string blocker = dir.file(c.blockWithFile ? "parent" : "registry.db");
    const std::string path = c.blockWithFile ? blocker + "/registry.db" : blocker;
    if (c.blockWithFile)
      writeFileBytes(blocker, "a file");
    else
      fs::create_directory(blocker);

    ::testing::internal::CaptureStderr();
    // Diagnostics go to the given stream only; standard error is captured around these calls and
    // must stay empty with or without them.
    SqliteRegistry store(path, kDefaultRegistryBusyTimeoutMs, c.debug ? &diagnostics : nullptr);
    EXPECT_EQ(store.createKey("K"), kRegCantOpen);
    // Asking again must give the same answer: each operation on an unusable path reports
    // kRegCantOpen, not just the first.
    EXPECT_EQ(store.keyExists("K"), kRegCantOpen);
    RegValue v;
    EXPECT_EQ(store.getValue("", "v", &v), kRegCantOpen);
    EXPECT_EQ(putByte(store, "", "v", 1), kRegCantOpen);
    std::vector<RegValue> values;
    EXPECT_EQ(store.listValues("", &values), kRegCantOpen);
    EXPECT_EQ(store::describeStoreFailure(store, kRegCantOpen),
              "the option store " + path + " " + c.problem);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing on standard error of its own";
    if (c.debug) {
      EXPECT_NE(diagnostics.str().find("marivelle: registry"), std::string::npos) << diagnostics.str();
    }
    // An obstacle is not a damaged database, so it must not be renamed out of the way as one.
    EXPECT_TRUE(filesStartingWith(dir.path(), "registry.db.corrupt-").empty());
    if (c.blockWithFile) {
      EXPECT_EQ(readFileBytes(blocker), "a file");
    }
    EXPECT_TRUE(c.blockWithFile || fs::is_directory(blocker)) << "the folder is not moved";

    // Once the obstacle is gone the same store works.
    fs::remove_all(blocker);
    // The very same object succeeds now, so a failed open must not be remembered as final.
    EXPECT_EQ(putByte(store, "K", "v", 3), kRegOk);
  }
  SqliteRegistry nowhere("");
  EXPECT_EQ(nowhere.keyExists(""), kRegCantOpen);
  EXPECT_EQ(store::describeStoreFailure(nowhere, kRegCantOpen),
            "the option store has no place: neither MARIVELLE_REGISTRY, XDG_CONFIG_HOME nor HOME "
            "names one");
}

TEST(SqliteRegistry, ALockedFileIsBusyAfterTheTimeoutAndIsUsedOnceReleased) {
  TempDir dir;
  const std::string path = dir.file("registry.db");
  {
    SqliteRegistry store(path);
    ASSERT_EQ(putByte(store, "K", "v", 1), kRegOk);
  }
  {
    // Exclusive locking keeps every other connection out, readers too.
    RawDatabase holder(path);
    // This only changes the mode; SQLite takes the lock at the connection's next access to the
    // file.
    ASSERT_EQ(holder.exec("PRAGMA locking_mode = EXCLUSIVE"), SQLITE_OK);
    // The empty transaction makes that access. In exclusive mode COMMIT does not give the lock
    // back, so it is held until holder is closed at the end of the block.
    ASSERT_EQ(holder.exec("BEGIN EXCLUSIVE; COMMIT"), SQLITE_OK);

    // Waits at most about 50 milliseconds for a lock, which keeps the refused calls below short.
    SqliteRegistry store(path, 50);
    RegValue v;
    EXPECT_EQ(store.getValue("K", "v", &v), kRegBusy);
    EXPECT_EQ(putByte(store, "K", "v", 2), kRegBusy);
    EXPECT_EQ(store.createKey("K"), kRegBusy);
    EXPECT_EQ(store::describeStoreFailure(store, kRegBusy),
              "the option store " + path + " is in use by another program");
    EXPECT_TRUE(filesStartingWith(dir.path(), "registry.db.corrupt-").empty())
        << "a busy file is not a broken one";
  }
  SqliteRegistry store(path, 50);
  {
    // A writer holding the write lock blocks writes only; reads go on.
    RawDatabase writer(path);
    // Takes the write lock at once, without changing anything. In WAL mode, which the store uses,
    // readers do not need that lock.
    ASSERT_EQ(writer.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    EXPECT_EQ(putByte(store, "K", "v", 2), kRegBusy);
    // A key that does not exist yet, because making it needs a write; an existing one can be
    // opened by reading alone.
    EXPECT_EQ(store.createKey("K\\New"), kRegBusy);
    RegValue v;
    ASSERT_EQ(store.getValue("K", "v", &v), kRegOk);
    // Still the value from the start, so neither refused write of 2 had any effect.
    EXPECT_EQ(v.data, Bytes{1});
    ASSERT_EQ(writer.exec("COMMIT"), SQLITE_OK);
  }
  // The same store object that was refused a moment ago now writes, with no need to open it again.
  EXPECT_EQ(putByte(store, "K", "v", 2), kRegOk);
  EXPECT_EQ(store.keyExists("K\\New"), kRegFileNotFound) << "the failed create left nothing";
}

TEST(SqliteRegistry, ADatabaseThatIsNotOursIsLeftUntouched) {
  // Both files are sound SQLite databases, so they must be neither set aside as damaged nor
  // converted. The first has a table that does not belong to the store; the second has a table
  // named as the store might have it, but a version number it does not know.
  const struct {
    const char* what;
    const char* sql;
  } cases[] = {
      {"another program's database", "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('x')"},
      {"a newer layout", "CREATE TABLE keys(x); PRAGMA user_version = 99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("registry.db");
    {
      RawDatabase raw(path);
      ASSERT_EQ(raw.exec(c.sql), SQLITE_OK);
    }
    const std::string before = readFileBytes(path);
    {
      // The inner block closes the store before the bytes are compared, so a change made on
      // closing would be noticed too.
      SqliteRegistry store(path);
      EXPECT_EQ(store.createKey("K"), kRegCantOpen);
      EXPECT_EQ(store.keyExists(""), kRegCantOpen);
    }
    EXPECT_TRUE(readFileBytes(path) == before) << "the file was changed";
    EXPECT_TRUE(filesStartingWith(dir.path(), "registry.db.corrupt-").empty());
  }
}

TEST(DefaultRegistryPath, FollowsTheEnvironment) {
  using Env = std::optional<std::string>;
  // The store's own variable wins over the configuration folder, which wins over the home folder.
  // A configuration folder that is not absolute is passed over: "relative/cfg" with home "/home/u"
  // gives the path under "/home/u/.config". An overlong name of 5000 characters gives no path at
  // all; it does not fall back to the home folder.
  const struct {
    Env registry, config, home;
    std::string expected;
  } cases[] = {
      {"/x/r.db", "/cfg", "/home/u", "/x/r.db"},
      {"", "/cfg", "/home/u", "/cfg/marivelle/registry.db"},
      {std::nullopt, "", "/home/u", "/home/u/.config/marivelle/registry.db"},
      {std::nullopt, "relative/cfg", "/home/u", "/home/u/.config/marivelle/registry.db"},
      {std::nullopt, std::nullopt, std::nullopt, ""},
      {std::nullopt, std::nullopt, "", ""},
      {std::string(5000, 'x'), std::nullopt, "/home/u", ""},
  };
  for (const auto& c : cases) {
    // All three variables are set or removed in every round, so the environment the tests were
    // started in cannot influence the result.
    ScopedEnv registry("MARIVELLE_REGISTRY", c.registry);
    ScopedEnv config("XDG_CONFIG_HOME", c.config);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(defaultRegistryPath(), c.expected)
        << c.registry.value_or("(unset)").substr(0, 20) << " " << c.config.value_or("(unset)")
        << " " << c.home.value_or("(unset)");
  }
}

TEST(OpenUserRegistry, UsesTheStoreNamedByTheEnvironment) {
  TempDir dir;
  {
    // Declared before the store, so the store is destroyed first and the variable is restored
    // afterwards.
    ScopedEnv registry("MARIVELLE_REGISTRY", dir.file("mine.db"));
    std::unique_ptr<RegistryStore> store = openUserRegistry();
    ASSERT_EQ(putByte(*store, "K", "v", 9), kRegOk);
  }
  // Opened directly by path, without the environment, to show that the value really went into the
  // named file.
  SqliteRegistry check(dir.file("mine.db"));
  RegValue v;
  ASSERT_EQ(check.getValue("K", "v", &v), kRegOk);
  EXPECT_EQ(v.data, Bytes{9});

  ScopedEnv registry("MARIVELLE_REGISTRY", std::nullopt);
  ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  std::unique_ptr<RegistryStore> none = openUserRegistry();
  // Having no place for the file does not give a null pointer: callers always get a store here,
  // and learn of the trouble from the status of its operations.
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->keyExists(""), kRegCantOpen);
}

// --- files that are only read ---

// Collects what went wrong where gtest cannot see it: in a child process.
class Checks {
 public:
  // Both types need == for the comparison and << for the message. Things that cannot be printed,
  // such as byte vectors or notices, are therefore compared by the caller and passed in as a bool
  // with true expected.
  template <typename A, typename B>
  void equal(const A& got, const B& expected, const std::string& what) {
    if (!(got == expected)) out_ << what << ": got " << got << ", expected " << expected << "\n";
  }
  // Empty when every comparison held. As plain text it can be sent from a child process to its
  // parent, which a gtest failure recorded in the child cannot.
  std::string report() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

// Every operation of a store that can only be read, for a file that is or is not usable.
void checkReadOnlyStore(SqliteRegistry& store, const FoundCase& c, Checks& check) {
  RegValue v;
  check.equal(store.getValue(kStoreFileKey, "v", &v), c.read, "reading the value");
  if (c.read == kRegOk) check.equal(v.data == Bytes{c.value}, true, "the value's byte");
  // A usable file refuses changes as write-protected; an unusable one answers them with the same
  // status as reading.
  const RegStatus refused = c.usable() ? kRegWriteProtect : c.read;
  check.equal(store.checkWritable(), refused, "checkWritable");
  check.equal(store.createKey("Brand\\New"), refused, "creating a key");
  check.equal(putByte(store, "", "v", 1), refused, "setting a value");
  check.equal(store.deleteValue(kStoreFileKey, "v"), refused, "deleting a value");
  check.equal(store.deleteKey(kStoreFileKey), refused, "deleting a key");
  if (c.read == kRegOk) {
    // Creating a key that exists changes nothing, so it succeeds even here; only "Brand\New"
    // above, which would have to be written, is refused.
    check.equal(store.createKey(kStoreFileKey), kRegOk, "opening an existing key");
    std::vector<RegValue> values;
    check.equal(store.listValues(kStoreFileKey, &values), kRegOk, "listing values");
    check.equal(values.size(), 1u, "values listed");
    // Read again after the refused deletions, to show that they did not take effect in the open
    // store either.
    check.equal(store.getValue(kStoreFileKey, "v", &v) == kRegOk && v.data == Bytes{c.value}, true,
                "the value after the refused changes");
  }
  check.equal(store.fileProblem(), std::string(c.problem), "fileProblem");
}

TEST(SqliteRegistry, AFileOpenedOnlyForReadingIsNeverChangedOrJoinedByOthers) {
  for (const FoundCase& c : kFoundCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("registry.db");
    // Kept in a variable so that what makeFound returns lives until the end of the round, past the
    // last listing. A case in which another connection has the store open depends on that.
    const auto writer = makeFound(path, c.found);
    const auto before = listing(dir.path().string());

    {
      std::vector<RegistryNotice> observed;
      SqliteRegistry store(path, 200, nullptr, StoreFileAccess::ReadOnly);
      store.setNoticeObserver([&](const RegistryNotice& n) { observed.push_back(n); });
      Checks check;
      checkReadOnlyStore(store, c, check);
      EXPECT_EQ(check.report(), "");
      // Compared while open and again after closing, since a file could be made or changed at
      // either moment.
      EXPECT_EQ(listing(dir.path().string()), before) << "while open";
      EXPECT_TRUE(observed.empty()) << "reading what was asked to be read is no news";
      EXPECT_TRUE(store.takeNotices().empty());
    }
    EXPECT_EQ(listing(dir.path().string()), before) << "after closing";
  }
  TempDir dir;
  SqliteRegistry missing(dir.file("none.db"), 200, nullptr, StoreFileAccess::ReadOnly);
  EXPECT_EQ(missing.keyExists(""), kRegCantOpen);
  EXPECT_EQ(missing.fileProblem(), "does not exist");
  EXPECT_TRUE(fs::is_empty(dir.path())) << "a missing file is not made";
}

class SqliteRegistryReadOnlyFolder : public ::testing::TestWithParam<testing::ReadOnlyWay> {};

TEST_P(SqliteRegistryReadOnlyFolder, AnOwnStoreIsReadAsItIsAndSaysOnceThatItCannotBeSaved) {
  for (const FoundCase& c : kFoundCases) {
    // Nobody can hold a store open for writing in a folder that cannot be written.
    if (c.found == Found::LogOpenElsewhere) continue;
    SCOPED_TRACE(c.what);
    // The store gets a subfolder of its own, because the folder handed to the runner is the one
    // that is mounted over or has its permission bits changed.
    TempDir dir;
    const std::string folder = dir.file("config");
    fs::create_directory(folder);
    const std::string path = folder + "/registry.db";
    makeFound(path, c.found);
    const auto before = listing(folder);

    // The body runs in a forked child, so what it captures by reference are the child's copies.
    // Only the returned text reaches the parent; an EXPECT in here would go unnoticed.
    const testing::ReadOnlyRun run = testing::runWithReadOnlyFolder(GetParam(), folder, [&] {
      Checks check;
      std::vector<RegistryNotice> observed;
      {
        SqliteRegistry store(path);  // the program's own store, found read-only
        store.setNoticeObserver([&](const RegistryNotice& n) { observed.push_back(n); });
        checkReadOnlyStore(store, c, check);
        const std::vector<RegistryNotice> once = {{RegistryNotice::Kind::ReadOnly, path, {}}};
        // One notice exactly for a usable file, however many changes checkReadOnlyStore had
        // refused, and none for an unusable one, where the status and fileProblem tell the story.
        check.equal(observed == (c.usable() ? once : std::vector<RegistryNotice>{}), true,
                    "the notices observed");
        check.equal(store.takeNotices() == observed, true, "the notices taken");
        check.equal(store.takeNotices().empty(), true, "the notices taken a second time");
      }
      check.equal(listing(folder) == before, true, "the folder after closing");
      return check.report();
    });
    // Skips the whole test at the first case whose folder cannot be made read-only. A child that
    // died without reporting counts as available and so fails below instead of being skipped.
    if (!run.available) GTEST_SKIP() << run.skipReason;
    EXPECT_EQ(run.report, "");
    EXPECT_EQ(listing(folder), before) << "nothing was moved aside or made";
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, SqliteRegistryReadOnlyFolder,
                         ::testing::Values(testing::ReadOnlyWay::Mount,
                                           testing::ReadOnlyWay::Permissions),
                         [](const auto& info) {
                           // The returned text becomes part of the test's name, where gtest allows
                           // no spaces, so the wording of describe cannot be used.
                           return info.param == testing::ReadOnlyWay::Mount
                                      ? std::string("ReadOnlyMount")
                                      : std::string("PermissionBits");
                         });

}  // namespace
}  // namespace marivelle::platform
