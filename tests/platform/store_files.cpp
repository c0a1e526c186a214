/*
 * Produces store files in known states, so that tests of readers can start from a closed, busy,
 * crashed, foreign or damaged database. makeFound first writes a value through a real store where
 * the state needs one, then changes the file with plain SQLite or raw bytes. A returned connection
 * keeps its state alive until the caller drops it.
 */
#include "tests/platform/store_files.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/sqlite/sqlite_registry.h"
#include "tests/platform/raw_database.h"
#include "tests/platform/read_only_folder.h"
#include "tests/platform/run_program.h"

namespace marivelle::platform::testing {

namespace fs = std::filesystem;

// A plain SQLite connection, beside the store's own.
class HeldConnection : public RawDatabase {
 public:
  using RawDatabase::RawDatabase;
};

// Defined here because HeldConnection is complete only in this file; code that sees just the
// header could not delete it properly.
void HeldConnectionDeleter::operator()(HeldConnection* connection) const {
  delete connection;
}

namespace {

RegStatus putByte(RegistryStore& store, std::string_view key, std::string_view name,
                  std::uint8_t byte) {
  RegStatus s = store.createKey(key);
  return s == kRegOk ? store.setValue(key, name, kRegBinary, {&byte, 1}) : s;
}

}  // namespace

Held makeFound(const std::string& path, Found found) {
  // A lambda returning void, since ASSERT macros cannot be used in a function that returns a Held.
  // The store closes on return, before the file is altered.
  const auto storeWithValue = [&](std::uint8_t value, int extraKeys = 0) {
    SqliteRegistry store(path);
    ASSERT_EQ(putByte(store, kStoreFileKey, "v", value), kRegOk);
    for (int i = 0; i < extraKeys; ++i)
      ASSERT_EQ(putByte(store, "K\\Sub" + std::to_string(i), "v", 1), kRegOk);
  };
  switch (found) {
    case Found::LogClosed:
      storeWithValue(7);
      break;
    case Found::LogOpenElsewhere: {
      storeWithValue(7);
      // The byte 9 stays in the log for as long as this connection is open.
      Held writer(new HeldConnection(path));
      EXPECT_EQ(writer->exec("UPDATE vals SET data = x'09'"), SQLITE_OK);
      EXPECT_GT(fs::file_size(path + "-wal"), 0u);
      return writer;
    }
    case Found::LogLeftByACrash: {
      storeWithValue(7);
      const pid_t pid = ::fork();
      if (pid == 0) {
        // _exit runs no destructors, so the log is never folded back into the database.
        SqliteRegistry store(path);
        ::_exit(putByte(store, kStoreFileKey, "v", 8) == kRegOk ? 0 : 1);  // never closed
      }
      int status = 0;
      EXPECT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      EXPECT_GT(fs::file_size(path + "-wal"), 0u);
      EXPECT_TRUE(fs::exists(path + "-shm"));
      break;
    }
    case Found::RollbackJournal: {
      storeWithValue(7);
      HeldConnection raw(path);
      EXPECT_EQ(raw.text("PRAGMA journal_mode = DELETE"), "delete");
      break;
    }
    case Found::EmptyFile:
      writeFileBytes(path, "");
      break;
    case Found::NoTables: {
      HeldConnection raw(path);
      // Creating and dropping a table forces a real header onto the disk; merely opening would
      // leave no content.
      EXPECT_EQ(raw.exec("CREATE TABLE t(x); DROP TABLE t"), SQLITE_OK);
      break;
    }
    case Found::RandomBytes: {
      std::string bytes(8192, '\0');
      // A fixed seed gives the same bytes on every run. The first is 0xD3, not the S that starts
      // an SQLite file.
      std::uint32_t state = 12345;
      for (char& c : bytes) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
      writeFileBytes(path, bytes);
      break;
    }
    case Found::DamagedPage: {
      storeWithValue(7, 50);
      std::string bytes = readFileBytes(path);
      EXPECT_GT(bytes.size(), 8192u);
      bytes.replace(4096, 4096, std::string(4096, '\x5A'));  // the first table's root page
      writeFileBytes(path, bytes);
      break;
    }
    case Found::OtherProgram: {
      HeldConnection raw(path);
      EXPECT_EQ(raw.exec("CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('x')"), SQLITE_OK);
      break;
    }
  }
  return nullptr;
}

std::map<std::string, std::string> listing(const std::string& folder) {
  auto names = folderListing(folder);
  // Index bytes may change with any reader.
  for (auto& [name, content] : names)
    if (name.size() > 4 && name.compare(name.size() - 4, 4, "-shm") == 0) content = "(index)";
  return names;
}

}  // namespace marivelle::platform::testing
