#pragma once
// The registry store on disk: one SQLite database per user, shared safely by every process
// of the program that runs at the same time (write-ahead log, a busy time-out, and each
// change made by a single statement or one immediate transaction).
//
// A store that cannot be used never stops the program: each operation answers an error
// status and prints nothing (MARIVELLE_DEBUG=1 prints one diagnostic line to stderr). A
// file that turns out not to be a sound database when it is opened is kept beside the
// store as "<name>.corrupt-<UTC time>" and a fresh, empty database takes its place. When
// opening fails for any other reason (locked, unreadable) the next operation tries again.

#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>

#include "platform/registry.h"

struct sqlite3;
struct sqlite3_stmt;

namespace marivelle::platform {

// Stored in PRAGMA user_version, so a later program knows which layout it is reading.
inline constexpr int kRegistrySchemaVersion = 1;
inline constexpr int kDefaultRegistryBusyTimeoutMs = 5000;

class SqliteRegistry : public RegistryStore {
 public:
  // Nothing is touched until the first operation; then the folder (mode 0700) and the file
  // (mode 0600) are created when missing. A relative path is taken from the current
  // directory at construction. What went wrong with the file is told to `diagnostics`
  // when there is one.
  explicit SqliteRegistry(std::string path, int busyTimeoutMs = kDefaultRegistryBusyTimeoutMs,
                          std::ostream* diagnostics = nullptr);
  ~SqliteRegistry() override;
  SqliteRegistry(const SqliteRegistry&) = delete;
  SqliteRegistry& operator=(const SqliteRegistry&) = delete;

  const std::string& path() const { return path_; }

  RegStatus createKey(std::string_view path) override;
  RegStatus keyExists(std::string_view path) override;
  RegStatus getValue(std::string_view path, std::string_view name, RegValue* out) override;
  RegStatus setValue(std::string_view path, std::string_view name, RegType type,
                     std::span<const std::uint8_t> data) override;
  RegStatus deleteValue(std::string_view path, std::string_view name) override;
  RegStatus deleteKey(std::string_view path) override;
  RegStatus listValues(std::string_view path, std::vector<RegValue>* out) override;
  RegStatus listSubKeys(std::string_view path, std::vector<std::string>* out) override;

 private:
  enum Statement {
    kFindKey,
    kInsertKey,
    kGetValue,
    kSetValue,
    kDeleteValue,
    kDeleteKey,
    kListValues,
    kListSubKeys,
    kStatementCount
  };
  enum class OpenResult { Ok, Failed, Corrupt };

  RegStatus ensureOpen();
  OpenResult openDatabase();
  OpenResult prepareSchema();
  bool moveAside();
  void closeDatabase();
  sqlite3_stmt* statement(Statement which);
  // The status for a failed statement; closes a connection that found corruption so the
  // next operation opens the file afresh and checks it.
  RegStatus failure(int rc, RegStatus otherwise);
  RegStatus findKey(std::string_view path, std::int64_t* id);
  void debug(const char* what, int rc = 0) const;

  std::mutex mutex_;
  std::string path_;
  int busyTimeoutMs_;
  std::ostream* diagnostics_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statements_[kStatementCount] = {};
};

// MARIVELLE_REGISTRY when it is set and not empty, else
// ${XDG_CONFIG_HOME:-$HOME/.config}/marivelle/registry.db (an XDG_CONFIG_HOME that is not
// an absolute path is ignored, as the XDG rules say). Empty when no path can be formed.
std::string defaultRegistryPath();

// The store at defaultRegistryPath(); never null. With no path every operation answers
// kRegCantOpen.
std::unique_ptr<RegistryStore> openUserRegistry(std::ostream* diagnostics = nullptr);

}  // namespace marivelle::platform
