// Opening the database file: creating it privately, checking it, moving a broken one aside,
// and the schema. The operations on keys and values are in sqlite_registry.cpp.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ostream>
#include <thread>
#include <utility>

#include "platform/sqlite/sqlite_registry.h"

namespace marivelle::platform {
namespace {

constexpr std::size_t kMaxPathLength = 4096;

std::string parentDirectory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// mkdir -p, each folder it makes private to the user. Folders that already exist are left
// as they are: they may be shared ones such as ~/.config.
bool makeDirectories(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = dir.find('/', pos + 1);
    const std::string prefix = dir.substr(0, pos);
    if (prefix.empty()) continue;
    if (::mkdir(prefix.c_str(), 0700) == 0) {
      ::chmod(prefix.c_str(), 0700);  // a umask may have taken bits away
    } else if (errno != EEXIST) {
      return false;
    }
  }
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

enum class FileState { Unusable, Usable, NotADatabase };

// Creates the file 0600 before SQLite sees it, so it is never readable by others, and
// refuses anything that is not a regular file (a folder, a pipe) in its place. A file that
// does not even start like a database is recognised here, before SQLite could touch it or
// its log. Why a file is unusable goes to `problem`.
FileState preparePrivateFile(const std::string& path, std::string* problem) {
  const auto refuse = [&](const char* what) {
    *problem = std::string(what) + ": " + std::strerror(errno);
    return FileState::Unusable;
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
  const bool created = fd >= 0;
  if (!created) {
    if (errno != EEXIST) return refuse("cannot be created");
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return refuse("cannot be opened");
  }
  struct stat st {};
  FileState state = FileState::Unusable;
  *problem = "is not a regular file";
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    static constexpr char kMagic[] = "SQLite format 3";  // with its zero byte: 16 bytes
    char header[sizeof kMagic] = {};
    const ssize_t n = ::pread(fd, header, sizeof header, 0);
    if (n == 0 || (n == static_cast<ssize_t>(sizeof header) &&
                   std::memcmp(header, kMagic, sizeof header) == 0))
      state = FileState::Usable;  // an empty file is one SQLite makes a database of
    else if (n > 0)
      state = FileState::NotADatabase;
    else
      *problem = std::string("cannot be read: ") + std::strerror(errno);
  }
  if (created) ::fchmod(fd, 0600);
  // Closed before SQLite opens the file: closing a second descriptor later would drop the
  // POSIX locks SQLite holds on it.
  ::close(fd);
  return state;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Whether this process may write there, as the kernel decides it: permission bits, a
// read-only mount and an immutable file all count, for root too (whom the bits alone do not
// stop). Asked before SQLite sees the file, which it would otherwise try to make its log
// and index beside.
bool mayWrite(const std::string& path) {
  return ::access(path.c_str(), W_OK) == 0;
}

// What the first bytes of an existing file say, read without changing anything.
struct FileHeader {
  FileState state = FileState::Unusable;
  bool empty = false;
  bool writeAheadLog = false;  // the database says it is kept in a write-ahead log
};

FileHeader readHeader(const std::string& path) {
  FileHeader header;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return header;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    static constexpr char kMagic[] = "SQLite format 3";  // with its zero byte: 16 bytes
    unsigned char bytes[20] = {};
    const ssize_t n = ::pread(fd, bytes, sizeof bytes, 0);
    if (n == 0) {
      header.state = FileState::Usable;
      header.empty = true;
    } else if (n >= static_cast<ssize_t>(sizeof kMagic) &&
               std::memcmp(bytes, kMagic, sizeof kMagic) == 0) {
      header.state = FileState::Usable;
      // Bytes 18 and 19 are the write and read versions: 2 for a write-ahead log.
      header.writeAheadLog = n >= 20 && bytes[18] == 2 && bytes[19] == 2;
    } else if (n > 0) {
      header.state = FileState::NotADatabase;
    }
  }
  ::close(fd);
  return header;
}

// A "file:" URI for SQLite with every byte outside the plain set escaped, so no name can add
// a parameter or change the path.
std::string fileUri(const std::string& path, const char* parameters) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '.' || c == '_' || c == '-' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xf];
    }
  }
  return uri + "?" + parameters;
}

// Never replaces an existing file, so an earlier copy that was set aside survives.
bool renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (exists(to)) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

std::string utcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc {};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

// Serialises the check-and-replace of a broken file between processes, so that one never
// sets aside the fresh database another has just made. The lock is on the folder, which
// keeps it apart from the locks SQLite takes on the file itself.
class FolderLock {
 public:
  FolderLock(const std::string& dir, int timeoutMs) {
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

bool isCorruption(int rc) {
  rc &= 0xff;
  return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

int execute(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Runs a pragma that answers one row and gives its first column as text.
int pragmaText(sqlite3* db, const char* sql, std::string* out) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(stmt, 0);
    out->assign(text ? reinterpret_cast<const char*>(text) : "");
    rc = SQLITE_OK;
  } else if (rc == SQLITE_DONE) {
    out->clear();
    rc = SQLITE_OK;
  }
  sqlite3_finalize(stmt);
  return rc;
}

// Both numbers from one statement, so from one snapshot: read apart, another process's
// schema could land between them and make a new file look like someone else's.
int readSchemaState(sqlite3* db, int* version, int* objects) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db,
                              "SELECT (SELECT user_version FROM pragma_user_version),"
                              " (SELECT count(*) FROM sqlite_schema)",
                              -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    *version = sqlite3_column_int(stmt, 0);
    *objects = sqlite3_column_int(stmt, 1);
    rc = SQLITE_OK;
  } else if (rc == SQLITE_DONE) {
    rc = SQLITE_ERROR;
  }
  sqlite3_finalize(stmt);
  return rc;
}

// Failures of a read-only connection that come from the log's index needing a place or a
// write, not from the database: reading the file alone still works then.
bool needsImmutableRead(int rc) {
  return (rc & 0xff) == SQLITE_CANTOPEN || rc == SQLITE_READONLY_CANTINIT ||
         rc == SQLITE_READONLY_RECOVERY || rc == SQLITE_READONLY_DIRECTORY;
}

constexpr const char* kCreateSchema =
    "CREATE TABLE keys("
    "  id INTEGER PRIMARY KEY,"
    "  parent INTEGER REFERENCES keys(id),"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  path TEXT NOT NULL COLLATE NOCASE UNIQUE,"
    "  UNIQUE(parent, name));"
    "INSERT INTO keys(id, parent, name, path) VALUES(1, NULL, '', '');"
    "CREATE TABLE vals("
    "  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  UNIQUE(key, name));"
    "PRAGMA user_version = 1;";
static_assert(kRegistrySchemaVersion == 1, "kCreateSchema writes version 1");

}  // namespace

RegStatus SqliteRegistry::statusFor(int rc, RegStatus otherwise) const {
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kRegBusy;
    case SQLITE_FULL:
      return kRegDiskFull;
    case SQLITE_READONLY:
      return kRegWriteProtect;
    case SQLITE_IOERR:
      // A log or its index that cannot grow on a full disk is reported as an I/O error.
      if (db_ && sqlite3_system_errno(db_) == ENOSPC) return kRegDiskFull;
      return otherwise;
    default:
      return otherwise;
  }
}

SqliteRegistry::OpenResult SqliteRegistry::openFailed(int rc, RegStatus otherwise) {
  openFailure_ = statusFor(rc, otherwise);
  return OpenResult::Failed;
}

void SqliteRegistry::debug(const char* what, int rc) const {
  if (!diagnostics_) return;
  *diagnostics_ << "marivelle: registry " << path_ << ": " << what;
  if (rc) *diagnostics_ << " (" << sqlite3_errstr(rc) << ")";
  *diagnostics_ << "\n" << std::flush;
}

void SqliteRegistry::fileFault(const char* what, int rc) {
  fileProblem_ = what;
  debug(what, rc);
}

void SqliteRegistry::notify(RegistryNotice notice) {
  if (observer_) observer_(notice);
  notices_.push_back(std::move(notice));
}

void SqliteRegistry::setNoticeObserver(RegistryNoticeObserver observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

std::vector<RegistryNotice> SqliteRegistry::takeNotices() {
  std::lock_guard lock(mutex_);
  return std::exchange(notices_, {});
}

RegStatus SqliteRegistry::checkWritable() {
  std::lock_guard lock(mutex_);
  if (RegStatus s = ensureOpen(); s != kRegOk) return s;
  return writable();
}

std::string SqliteRegistry::fileProblem() {
  std::lock_guard lock(mutex_);
  return fileProblem_;
}

SqliteRegistry::SqliteRegistry(std::string path, int busyTimeoutMs, std::ostream* diagnostics,
                               StoreFileAccess access)
    : busyTimeoutMs_(busyTimeoutMs < 0 ? 0 : busyTimeoutMs),
      diagnostics_(diagnostics),
      access_(access) {
  if (path.empty() || path.size() > kMaxPathLength || path.find('\0') != std::string::npos) {
    // path_ stays empty: every operation answers kRegCantOpen, and this says why.
    fileProblem_ = path.empty() ? "has no place: neither MARIVELLE_REGISTRY, XDG_CONFIG_HOME nor "
                                  "HOME names one"
                                : "has a name that no file can have";
    return;
  }
  if (path.front() != '/') {
    // Absolute, so that reopening later does not depend on the current directory, and so
    // that SQLite can never read the name as a "file:" URI.
    char cwd[kMaxPathLength];
    path = (::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".")) + "/" + path;
  }
  path_ = std::move(path);
}

SqliteRegistry::~SqliteRegistry() { closeDatabase(); }

void SqliteRegistry::closeDatabase() {
  for (sqlite3_stmt*& stmt : statements_) {
    sqlite3_finalize(stmt);
    stmt = nullptr;
  }
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  readOnly_ = false;
}

RegStatus SqliteRegistry::ensureOpen() {
  if (db_) return kRegOk;
  if (path_.empty()) return kRegCantOpen;
  OpenResult result = openDatabase();
  // A file that can only be read is never set aside: it is somebody else's to look at, or
  // its folder cannot take a fresh one.
  if (result == OpenResult::Corrupt && access_ == StoreFileAccess::Own && !readOnlyFile_) {
    FolderLock lock(parentDirectory(path_), busyTimeoutMs_);
    // Another process may have replaced the file while we waited for the lock.
    result = openDatabase();
    if (result == OpenResult::Corrupt && !readOnlyFile_) {
      if (!moveAside()) return kRegCorrupt;
      result = openDatabase();
    }
  }
  if (result == OpenResult::Ok) return kRegOk;
  return result == OpenResult::Corrupt ? kRegCorrupt : openFailure_;
}

SqliteRegistry::OpenResult SqliteRegistry::openDatabase() {
  closeDatabase();
  fileProblem_.clear();
  openFailure_ = kRegCantOpen;
  readOnlyFile_ = false;
  if (access_ == StoreFileAccess::ReadOnly) return openForReading(false);
  const std::string folder = parentDirectory(path_);
  if (!makeDirectories(folder)) {
    fileFault("cannot be created: its folder cannot be made");
    return OpenResult::Failed;
  }
  std::string problem;
  switch (preparePrivateFile(path_, &problem)) {
    case FileState::Unusable:
      fileFault(problem.c_str());
      return OpenResult::Failed;
    case FileState::NotADatabase:
      // Only a file that can be replaced is set aside.
      if (!mayWrite(path_) || !mayWrite(folder)) return openForReading(true);
      fileFault("is not a database");
      return OpenResult::Corrupt;
    case FileState::Usable:
      break;
  }
  // The log, its index and a rollback journal all live beside the file: without a folder
  // to write them in, SQLite could not even read a logged database.
  if (!mayWrite(path_) || !mayWrite(folder)) return openForReading(true);
  int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    debug("cannot open", rc);
    closeDatabase();
    return OpenResult::Failed;
  }
  if (sqlite3_db_readonly(db_, "main") == 1) {
    // Refused writing by something the checks above do not see.
    closeDatabase();
    return openForReading(true);
  }
  // Until the file has passed its checks, closing must not checkpoint: that would write the
  // log into a file that may be set aside, and delete the log.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busyTimeoutMs_);

  std::string answer;
  rc = pragmaText(db_, "PRAGMA quick_check(1)", &answer);
  if (rc == SQLITE_OK && answer != "ok") rc = SQLITE_CORRUPT;
  if (rc != SQLITE_OK) {
    if (isCorruption(rc)) {
      fileFault("is not a sound database", rc);
      closeDatabase();
      return OpenResult::Corrupt;
    }
    debug("cannot be checked", rc);
    const OpenResult failed = openFailed(rc, kRegCantRead);
    closeDatabase();
    return failed;
  }
  const OpenResult schema = prepareSchema();
  if (schema != OpenResult::Ok) {
    closeDatabase();
    return schema;
  }
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  return OpenResult::Ok;
}

SqliteRegistry::OpenResult SqliteRegistry::openForReading(bool fallback) {
  readOnlyFile_ = fallback;
  const FileHeader header = readHeader(path_);
  switch (header.state) {
    case FileState::Unusable:
      fileFault(exists(path_) ? "cannot be read as a regular file" : "does not exist");
      return OpenResult::Failed;
    case FileState::NotADatabase:
      fileFault("is not a database");
      return OpenResult::Corrupt;
    case FileState::Usable:
      break;
  }
  const auto finish = [&](OpenResult result) {
    if (result != OpenResult::Ok) {
      closeDatabase();
      return result;
    }
    readOnly_ = true;
    if (fallback && !toldReadOnly_) {
      toldReadOnly_ = true;
      debug("can only be read");
      notify({RegistryNotice::Kind::ReadOnly, path_, {}});
    }
    return result;
  };
  if (header.empty) return finish(openEmptyInMemory());

  // A logged database whose log and index are not there is complete in its file, and
  // nobody has it open: it is read as an unchanging file, so SQLite makes neither beside
  // it. With them there, the reader takes part in the log's locking like any other.
  const bool logPresent = exists(path_ + "-wal") || exists(path_ + "-shm");
  bool immutable = header.writeAheadLog && !logPresent;
  for (;;) {
    const std::string uri = fileUri(path_, immutable ? "immutable=1" : "mode=ro");
    int rc = sqlite3_open_v2(uri.c_str(), &db_,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_extended_result_codes(db_, 1);
      sqlite3_busy_timeout(db_, busyTimeoutMs_);
      std::string answer;
      rc = pragmaText(db_, "PRAGMA quick_check(1)", &answer);
      if (rc == SQLITE_OK && answer != "ok") rc = SQLITE_CORRUPT;
    }
    if (rc == SQLITE_OK) break;
    const RegStatus status = statusFor(rc, kRegCantRead);
    closeDatabase();
    if (!immutable && needsImmutableRead(rc)) {
      // A log that cannot be shared from here (a read-only folder or file system): what was
      // last written into the file itself is still there to read.
      debug("is read without its write-ahead log", rc);
      immutable = true;
      continue;
    }
    if (isCorruption(rc)) {
      fileFault("is not a sound database", rc);
      return OpenResult::Corrupt;
    }
    debug("cannot be read", rc);
    openFailure_ = status;
    return OpenResult::Failed;
  }
  return finish(checkReadOnlySchema());
}

SqliteRegistry::OpenResult SqliteRegistry::openEmptyInMemory() {
  int rc = sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) rc = execute(db_, kCreateSchema);
  if (rc != SQLITE_OK) {
    debug("cannot set up an empty store", rc);
    return OpenResult::Failed;
  }
  sqlite3_extended_result_codes(db_, 1);
  return OpenResult::Ok;
}

SqliteRegistry::OpenResult SqliteRegistry::checkReadOnlySchema() {
  int version = 0, objects = 0;
  const int rc = readSchemaState(db_, &version, &objects);
  if (rc != SQLITE_OK) {
    debug("cannot read the schema", rc);
    return isCorruption(rc) ? OpenResult::Corrupt : openFailed(rc, kRegCantRead);
  }
  if (version == 0 && objects == 0) {
    // A database with nothing in it yet reads as a store with nothing in it.
    closeDatabase();
    return openEmptyInMemory();
  }
  if (version == kRegistrySchemaVersion) return OpenResult::Ok;
  fileFault(version > kRegistrySchemaVersion ? "was written by a newer version"
                                             : "is not a registry database");
  return OpenResult::Failed;
}

SqliteRegistry::OpenResult SqliteRegistry::prepareSchema() {
  auto readState = [&](int* version, int* objects) {
    return readSchemaState(db_, version, objects);
  };
  auto failed = [&](int rc, const char* what) {
    debug(what, rc);
    return isCorruption(rc) ? OpenResult::Corrupt : openFailed(rc, kRegCantOpen);
  };
  auto foreign = [&](int version) {
    // A newer program's layout, or some other program's database: neither is ours to
    // change, so this is settled before anything is written.
    fileFault(version > kRegistrySchemaVersion ? "was written by a newer version"
                                               : "is not a registry database");
    return OpenResult::Failed;
  };

  int version = 0, objects = 0;
  int rc = readState(&version, &objects);
  if (rc != SQLITE_OK) return failed(rc, "cannot read the schema");
  const bool fresh = version == 0 && objects == 0;
  if (!fresh && version != kRegistrySchemaVersion) return foreign(version);

  // Switching a new file to the log needs it to itself for a moment, and SQLite answers
  // "busy" at once, without its busy handler, while another process is doing the same.
  std::string mode;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs_);
  while ((rc = pragmaText(db_, "PRAGMA journal_mode = WAL", &mode)) != SQLITE_OK &&
         (rc & 0xff) == SQLITE_BUSY && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (rc == SQLITE_OK && mode != "wal") debug("runs without a write-ahead log");
  if (rc == SQLITE_OK) rc = execute(db_, "PRAGMA foreign_keys = ON");
  if (rc != SQLITE_OK) return failed(rc, "cannot be set up");
  if (!fresh) return OpenResult::Ok;

  // Another process may be creating the same schema right now; the immediate transaction
  // lets exactly one of them do it.
  rc = execute(db_, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) return failed(rc, "cannot start creating the schema");
  rc = readState(&version, &objects);
  if (rc == SQLITE_OK && version == 0 && objects == 0) {
    rc = execute(db_, kCreateSchema);
    version = kRegistrySchemaVersion;
  }
  if (rc == SQLITE_OK) rc = execute(db_, "COMMIT");
  if (rc != SQLITE_OK) {
    execute(db_, "ROLLBACK");
    return failed(rc, "cannot create the schema");
  }
  return version == kRegistrySchemaVersion ? OpenResult::Ok : foreign(version);
}

bool SqliteRegistry::moveAside() {
  const std::string stamp = utcStamp();
  std::string target;
  bool moved = false;
  for (int attempt = 1; attempt <= 100 && !moved; ++attempt) {
    target = path_ + ".corrupt-" + stamp;
    if (attempt > 1) target += "-" + std::to_string(attempt);
    if (exists(target) || exists(target + "-wal")) continue;
    moved = renameNoReplace(path_, target);
    if (!moved && errno != EEXIST) break;
  }
  if (!moved) {
    debug("is broken and cannot be moved aside");
    return false;
  }
  // The log and rollback journal belong to the old file; left here, SQLite would apply
  // them to the fresh one.
  for (const char* suffix : {"-wal", "-journal"}) {
    const std::string from = path_ + suffix;
    if (exists(from) && !renameNoReplace(from, target + suffix)) ::unlink(from.c_str());
  }
  ::unlink((path_ + "-shm").c_str());
  debug(("was broken and is kept as " + target).c_str());
  notify({RegistryNotice::Kind::DamagedFileKept, path_, target});
  return true;
}

}  // namespace marivelle::platform
