#pragma once
// The registry store on disk: one SQLite database per user, shared safely by every process
// of the program that runs at the same time (write-ahead log, a busy time-out, and each
// change made by a single statement or one immediate transaction).
//
// A store that cannot be used never stops the program: each operation answers an error
// status and prints nothing (MARIVELLE_DEBUG=1 prints one diagnostic line to stderr). A
// file that another connection holds answers kRegBusy once the busy time-out has passed:
// each operation waits for it at most once, opening included. A
// file that turns out not to be a sound database when it is opened is kept beside the
// store as "<name>.corrupt-<UTC time>" and a fresh, empty database takes its place; the
// store gives a notice of where the old file went. A file that can be read but not
// written (a read-only file, folder or file system) is read as it is, without its folder
// ever being written to; changes then answer kRegWriteProtect, and the store gives a notice
// of that once. When opening fails for any other reason (locked, unreadable) the next
// operation tries again.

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
// What the program itself waits for a store another program holds, so that no operation
// holds its drawing for long; what it could not write it tries again later.
inline constexpr int kProgramRegistryBusyTimeoutMs = 100;

enum class StoreFileAccess {
  // The user's own store: made when missing, set aside when damaged, kept in the
  // write-ahead log; read as it is when it cannot be written.
  Own,
  // Somebody's file to look at: only ever read. It is never made, moved, converted or
  // written, and nothing is made beside it.
  ReadOnly,
};

class SqliteRegistry : public RegistryStore {
 public:
  // Nothing is touched until the first operation; then, for an own store, the folder (mode
  // 0700) and the file (mode 0600) are created when missing. A relative path is taken from
  // the current directory at construction. What went wrong with the file is told to
  // `diagnostics` when there is one.
  explicit SqliteRegistry(std::string path, int busyTimeoutMs = kDefaultRegistryBusyTimeoutMs,
                          std::ostream* diagnostics = nullptr,
                          StoreFileAccess access = StoreFileAccess::Own);
  ~SqliteRegistry() override;
  SqliteRegistry(const SqliteRegistry&) = delete;
  SqliteRegistry& operator=(const SqliteRegistry&) = delete;

  const std::string& path() const { return path_; }

  // Told of every notice as it comes up (besides takeNotices); set before the first
  // operation.
  void setNoticeObserver(RegistryNoticeObserver observer);
  // Opens the file when it is not open yet: kRegOk when changes can be written,
  // kRegWriteProtect when the store can only be read, else why it cannot be used.
  RegStatus checkWritable();
  // Why the file itself could not be used as a store the last time it was opened ("is not
  // a database", "was written by a newer version"); empty when it was usable or the
  // trouble lay elsewhere (locked, missing).
  std::string fileProblem() override;
  // The file.
  std::string place() override { return path_; }

  RegStatus createKey(std::string_view path) override;
  RegStatus keyExists(std::string_view path) override;
  RegStatus getValue(std::string_view path, std::string_view name, RegValue* out) override;
  RegStatus setValue(std::string_view path, std::string_view name, RegType type,
                     std::span<const std::uint8_t> data) override;
  RegStatus deleteValue(std::string_view path, std::string_view name) override;
  RegStatus deleteKey(std::string_view path) override;
  RegStatus listValues(std::string_view path, std::vector<RegValue>* out) override;
  RegStatus listSubKeys(std::string_view path, std::vector<std::string>* out) override;
  std::vector<RegistryNotice> takeNotices() override;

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
  // The file as it is, through a read-only connection; `fallback` says an own store that
  // turned out not to be writable.
  OpenResult openForReading(bool fallback);
  // A store with the schema and nothing in it, in memory, for a file that holds nothing yet.
  OpenResult openEmptyInMemory();
  OpenResult prepareSchema();
  OpenResult checkReadOnlySchema();
  bool moveAside();
  void notify(RegistryNotice notice);
  // kRegWriteProtect when changes cannot be made, else kRegOk.
  RegStatus writable() const { return readOnly_ ? kRegWriteProtect : kRegOk; }
  void closeDatabase();
  sqlite3_stmt* statement(Statement which);
  // The status for a failed statement; closes a connection that found corruption so the
  // next operation opens the file afresh and checks it.
  RegStatus failure(int rc, RegStatus otherwise);
  // What an SQLite result means for the caller: busy, full and read-only have statuses of
  // their own; anything else is `otherwise`.
  RegStatus statusFor(int rc, RegStatus otherwise) const;
  // Remembers why opening failed, for ensureOpen to answer.
  OpenResult openFailed(int rc, RegStatus otherwise);
  RegStatus findKey(std::string_view path, std::int64_t* id);
  void debug(const char* what, int rc = 0) const;
  // A fault of the file itself: remembered for fileProblem() and told to diagnostics.
  void fileFault(const char* what, int rc = 0);

  std::mutex mutex_;
  std::string path_;
  int busyTimeoutMs_;
  std::ostream* diagnostics_;
  StoreFileAccess access_;
  bool readOnly_ = false;      // the open connection may only read
  bool readOnlyFile_ = false;  // the last open found an own store it cannot write
  bool toldReadOnly_ = false;  // the read-only notice has been given
  std::string fileProblem_;
  RegStatus openFailure_ = kRegCantOpen;
  std::vector<RegistryNotice> notices_;
  RegistryNoticeObserver observer_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statements_[kStatementCount] = {};
};

// MARIVELLE_REGISTRY when it is set and not empty, else
// ${XDG_CONFIG_HOME:-$HOME/.config}/marivelle/registry.db (an XDG_CONFIG_HOME that is not
// an absolute path is ignored, as the XDG rules say). Empty when no path can be formed.
std::string defaultRegistryPath();

// The program's store at defaultRegistryPath(), waiting kProgramRegistryBusyTimeoutMs for a
// busy file; never null. With no path every operation answers kRegCantOpen. `observer`, when
// given, is told of each notice as it comes up.
std::unique_ptr<RegistryStore> openUserRegistry(std::ostream* diagnostics = nullptr,
                                                RegistryNoticeObserver observer = {});

}  // namespace marivelle::platform
