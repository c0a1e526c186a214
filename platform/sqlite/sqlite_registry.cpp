/*
 * Answers each registry operation with SQL on two tables, keys and vals, over one connection
 * guarded by mutex_. An operation takes the lock, checks its arguments, opens the database if need
 * be, asks writable() before it changes anything, and then runs a cached statement through a
 * Query. The root is the row with the empty path, and createKey walks down from it. SQLite errors
 * go through failure(), which closes the connection when it finds damage, so db_ may be null
 * afterwards.
 */
#include "platform/sqlite/sqlite_registry.h"

#include <sqlite3.h>

#include <cstdlib>

namespace marivelle::platform {
namespace {

// Keys are rows found by their whole path; paths, key names and value names compare with
// NOCASE, which folds ASCII letters only, as the store promises. Every statement takes its
// data as bound parameters.
constexpr const char* kSql[] = {
    // kFindKey
    "SELECT id FROM keys WHERE path = ?1",
    // kInsertKey
    "INSERT INTO keys(parent, name, path) VALUES(?1, ?2, ?3)",
    // kGetValue: no row when the key is missing, a row of NULLs when only the value is.
    "SELECT v.type, v.data, v.key IS NOT NULL, v.name FROM keys k"
    " LEFT JOIN vals v ON v.key = k.id AND v.name = ?2 WHERE k.path = ?1",
    // kSetValue: an update keeps the row, and with it the value's place and name.
    "INSERT INTO vals(key, name, type, data) SELECT id, ?2, ?3, ?4 FROM keys WHERE path = ?1"
    " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data",
    // kDeleteValue
    "DELETE FROM vals WHERE key = (SELECT id FROM keys WHERE path = ?1) AND name = ?2",
    // kDeleteKey: the key and every path below it ('\' < ']' are neighbours), in one
    // statement, so the tree never loses a parent before its children.
    "DELETE FROM keys WHERE path = ?1 OR (path > ?1 || '\\' AND path < ?1 || ']')",
    // kListValues: rowids grow with first insertion, so they give the first-write order.
    "SELECT v.name, v.type, v.data FROM keys k LEFT JOIN vals v ON v.key = k.id"
    " WHERE k.path = ?1 ORDER BY v.rowid",
    // kListSubKeys
    "SELECT c.name FROM keys k LEFT JOIN keys c ON c.parent = k.id"
    " WHERE k.path = ?1 ORDER BY c.name",
};

// Binds, steps and finally resets one cached statement.
class Query {
 public:
  explicit Query(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~Query() {
    // Null when the statement could not be prepared. Otherwise the reset matters on every way out:
    // a statement left in mid-step keeps its read transaction open, and SQLite refuses new
    // bindings on it.
    if (stmt_) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  explicit operator bool() const { return stmt_ != nullptr; }
  // An empty view may carry a null pointer, which SQLite would bind as NULL.
  void text(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so unlike a blob the view may die before the
    // query is stepped.
    sqlite3_bind_text(stmt_, index, value.data() ? value.data() : "",
                      static_cast<int>(value.size()), SQLITE_TRANSIENT);
  }
  void integer(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
  // The bytes must stay alive until the query ends.
  void blob(int index, std::span<const std::uint8_t> value) {
    // A null data pointer would be bound as NULL; the zero-length blob keeps an empty value
    // distinct from no value.
    if (value.empty())
      sqlite3_bind_zeroblob(stmt_, index, 0);
    else
      sqlite3_bind_blob(stmt_, index, value.data(), static_cast<int>(value.size()),
                        SQLITE_STATIC);
  }
  int step() { return sqlite3_step(stmt_); }

  bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::int64_t integerAt(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string textAt(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    // Asked for after the text, since fetching the text may convert the column and change its byte
    // count. Using the count also keeps the string from ending at an embedded NUL.
    const int size = sqlite3_column_bytes(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), size) : std::string();
  }
  std::vector<std::uint8_t> blobAt(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    // SQLite hands back a null pointer for a zero-length blob as well as for NULL; both become an
    // empty vector.
    return data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>();
  }

 private:
  sqlite3_stmt* stmt_;
};

// Accepts a path only if normalising leaves it unchanged. "\Software" normalises to "Software",
// which differs, and a path that cannot be normalised gives nullopt, which equals no path; both
// are refused.
RegStatus checkPath(std::string_view path) {
  return normalizeKeyPath(path) == path ? kRegOk : kRegBadPathName;
}

}  // namespace

sqlite3_stmt* SqliteRegistry::statement(Statement which) {
  // A reference into the cache, so preparing fills the slot itself. The enum value indexes kSql as
  // well, so the two lists must keep the same order.
  sqlite3_stmt*& stmt = statements_[which];
  if (!stmt && sqlite3_prepare_v3(db_, kSql[which], -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                                  nullptr) != SQLITE_OK) {
    debug("cannot prepare a statement", sqlite3_errcode(db_));
    sqlite3_finalize(stmt);
    // The slot stays empty after a failure, so the next call tries to prepare the statement again.
    stmt = nullptr;
  }
  return stmt;
}

RegStatus SqliteRegistry::failure(int rc, RegStatus otherwise) {
  // Extended result codes keep the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267, and
  // 267 & 0xff is 11, SQLITE_CORRUPT.
  const int primary = rc & 0xff;
  if (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB) {
    debug("operation failed", rc);
    return statusFor(rc, otherwise);
  }
  debug("found damage", rc);
  closeDatabase();
  return kRegCorrupt;
}

// Expects the caller to hold mutex_ and to have opened the database. A missing key is an ordinary
// answer here and does not pass through failure(); `id` may be null when only existence matters.
RegStatus SqliteRegistry::findKey(std::string_view path, std::int64_t* id) {
  Query q(statement(kFindKey));
  if (!q) return failure(sqlite3_errcode(db_), kRegCantRead);
  q.text(1, path);
  const int rc = q.step();
  if (rc == SQLITE_DONE) return kRegFileNotFound;
  if (rc != SQLITE_ROW) return failure(rc, kRegCantRead);
  if (id) *id = q.integerAt(0);
  return kRegOk;
}

RegStatus SqliteRegistry::createKey(std::string_view path) {
  std::lock_guard lock(mutex_);
  // Arguments are checked before ensureOpen(), so a bad path is refused without the file being
  // touched.
  if (RegStatus s = checkPath(path); s != kRegOk) return s;
  if (RegStatus s = ensureOpen(); s != kRegOk) return s;
  RegStatus status = findKey(path, nullptr);
  // An existing key is a success even in a store that can only be read, because this comes before
  // writable(), and it costs no write lock.
  if (status != kRegFileNotFound) return status == kRegOk ? kRegOk : status;
  if (RegStatus s = writable(); s != kRegOk) return s;

  // Parents and child are created together or not at all.
  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  // BEGIN IMMEDIATE takes the write lock at once, so any wait for another program happens here and
  // not at the first insert, after the reads below.
  if (rc != SQLITE_OK) return failure(rc, kRegCantWrite);
  std::int64_t parent = 0;
  status = findKey("", &parent);
  std::size_t end = 0;
  // Each round handles one component. For "a\bc" the first has cut 1, prefix "a" and name "a", and
  // sets end to 2; the second finds no backslash, so cut is 4, prefix is the whole path and name
  // is "bc". That leaves end at 5, one past the size, which stops the loop.
  while (status == kRegOk && end < path.size()) {
    std::size_t cut = path.find('\\', end);
    if (cut == std::string_view::npos) cut = path.size();
    const std::string_view prefix = path.substr(0, cut);
    const std::string_view name = path.substr(end, cut - end);
    end = cut + 1;
    std::int64_t id = 0;
    // Looked up again inside the transaction, since another process may have created the key after
    // the first look.
    status = findKey(prefix, &id);
    if (status == kRegFileNotFound) {
      Query insert(statement(kInsertKey));
      if (!insert) {
        status = failure(sqlite3_errcode(db_), kRegCantWrite);
        break;
      }
      insert.integer(1, parent);
      insert.text(2, name);
      insert.text(3, prefix);
      rc = insert.step();
      status = rc == SQLITE_DONE ? kRegOk : failure(rc, kRegCantWrite);
      id = sqlite3_last_insert_rowid(db_);
    }
    // Whether found or just inserted, this key is the parent of the next component.
    parent = id;
  }
  if (!db_) return status;  // damage closed the connection, and the transaction with it
  if (status == kRegOk) {
    rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) status = failure(rc, kRegCantWrite);
  } else if (status == kRegCantRead) {
    // The caller asked for a change, so a lookup that failed within the transaction is reported as
    // a failed write.
    status = kRegCantWrite;
  }
  // Autocommit is off only while a transaction is open. SQLite ends the transaction itself on some
  // errors, but a COMMIT that finds the file busy leaves it open, and it would then swallow later
  // operations.
  if (db_ && !sqlite3_get_autocommit(db_))
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return status;
}

RegStatus SqliteRegistry::keyExists(std::string_view path) {
  std::lock_guard lock(mutex_);
  if (RegStatus s = checkPath(path); s != kRegOk) return s;
  if (RegStatus s = ensureOpen(); s != kRegOk) return s;
  return findKey(path, nullptr);
}

RegStatus SqliteRegistry::getValue(std::string_view path, std::string_view name, RegValue* out) {
  std::lock_guard lock(mutex_);
  if (RegStatus s = checkPath(path); s != kRegOk) return s;
  if (!isValidValueName(name)) return kRegInvalidParameter;
  if (RegStatus s = ensureOpen(); s != kRegOk) return s;
  Query q(statement(kGetValue));
  if (!q) return failure(sqlite3_errcode(db_), kRegCantRead);
  q.text(1, path);
  q.text(2, name);
  const int rc = q.step();
  if (rc == SQLITE_DONE) return kRegKeyDeleted;
  if (rc != SQLITE_ROW) return failure(rc, kRegCantRead);
  // A value stored with no bytes still has its row in vals, so the flag is 1 and it is returned as
  // empty, not as missing.
  if (q.integerAt(2) == 0) return kRegFileNotFound;
  if (out) {
    out->name = q.textAt(3);  // as it was created, which may differ in case from `name`
    out->type = static_cast<RegType>(q.integerAt(0));
    out->data = q.blobAt(1);
  }
  return kRegOk;
}

RegStatus SqliteRegistry::setValue(std::string_view path, std::string_view name, RegType type,
                                   std::span<const std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  if (RegStatus s = checkPath(path); s != kRegOk) return s;
  // The size limit is inclusive: 1048576 bytes are accepted, one more is refused.
  if (!isValidValueName(name) || data.size() > kMaxValueSize) return kRegInvalidParameter;
  if (RegStatus s = ensureOpen(); s != kRegOk) return s;
  if (RegStatus s = writable(); s != kRegOk) return s;
  Query q(statement(kSetValue));
  if (!q) return failure(sqlite3_errcode(db_), kRegCantWrite);
  q.text(1, path);
  q.text(2, name);
  q.integer(3, type);
  q.blob(4, data);
  const int rc = q.step();
  if (rc != SQLITE_DONE) return failure(rc, kRegCantWrite);
  // The insert selects its row from keys, so without the key it adds nothing and still ends in
  // SQLITE_DONE; only the change count shows it. Overwriting a value with the same bytes counts as
  // a change.
  return sqlite3_changes(db_) > 0 ? kRegOk : kRegKeyDeleted;
}

RegStatus SqliteRegistry::deleteValue(std::string_view path, std::string_view name) {
  std::lock_guard lock(mutex_);
  if (RegStatus s = checkPath(path); s != kRegOk) return s;
  if (!isValidValueName(name)) return kRegInvalidParameter;
  if (RegStatus s = ensureOpen(); s != kRegOk) return s;
  if (RegStatus s = writable(); s != kRegOk) return s;
  {
    // The inner block resets the delete statement before findKey() runs another one.
    Query q(statement(kDeleteValue));
    if (!q) return failure(sqlite3_errcode(db_), kRegCantWrite);
    q.text(1, path);
    q.text(2, name);
    const int rc = q.step();
    if (rc != SQLITE_DONE) return failure(rc, kRegCantWrite);
    if (sqlite3_changes(db_) > 0) return kRegOk;
  }
  // Nothing was deleted, which means either the value or the whole key is missing; a second lookup
  // tells which.
  const RegStatus key = findKey(path, nullptr);
  if (key == kRegOk) return kRegFileNotFound;
  return key == kRegFileNotFound ? kRegKeyDeleted : key;
}

RegStatus SqliteRegistry::deleteKey(std::string_view path) {
  std::lock_guard lock(mutex_);
  if (RegStatus s = checkPath(path); s != kRegOk) return s;
  // createKey starts every walk at the root's row, so without it no key could be created.
  if (path.empty()) return kRegAccessDenied;
  if (RegStatus s = ensureOpen(); s != kRegOk) return s;
  if (RegStatus s = writable(); s != kRegOk) return s;
  Query q(statement(kDeleteKey));
  if (!q) return failure(sqlite3_errcode(db_), kRegCantWrite);
  // For "a" the range runs from "a\" up to "a]", so "a\b" goes with it while "ab" and "a b" fall
  // outside and stay.
  q.text(1, path);
  const int rc = q.step();
  if (rc != SQLITE_DONE) return failure(rc, kRegCantWrite);
  return sqlite3_changes(db_) > 0 ? kRegOk : kRegFileNotFound;
}

RegStatus SqliteRegistry::listValues(std::string_view path, std::vector<RegValue>* out) {
  std::lock_guard lock(mutex_);
  if (RegStatus s = checkPath(path); s != kRegOk) return s;
  if (RegStatus s = ensureOpen(); s != kRegOk) return s;
  Query q(statement(kListValues));
  if (!q) return failure(sqlite3_errcode(db_), kRegCantRead);
  q.text(1, path);
  std::vector<RegValue> values;
  // The left join yields one row of NULLs for a key that has no values, so no row at all means the
  // key itself is missing.
  bool keyFound = false;
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) {
    keyFound = true;
    if (q.isNull(0)) continue;  // a key without values
    values.push_back({q.textAt(0), static_cast<RegType>(q.integerAt(1)), q.blobAt(2)});
  }
  // Rows are gathered in a local list, so an error halfway leaves *out as it was.
  if (rc != SQLITE_DONE) return failure(rc, kRegCantRead);
  if (!keyFound) return kRegKeyDeleted;
  if (out) *out = std::move(values);
  return kRegOk;
}

RegStatus SqliteRegistry::listSubKeys(std::string_view path, std::vector<std::string>* out) {
  std::lock_guard lock(mutex_);
  if (RegStatus s = checkPath(path); s != kRegOk) return s;
  if (RegStatus s = ensureOpen(); s != kRegOk) return s;
  Query q(statement(kListSubKeys));
  if (!q) return failure(sqlite3_errcode(db_), kRegCantRead);
  q.text(1, path);
  std::vector<std::string> names;
  bool keyFound = false;
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) {
    keyFound = true;
    // As in listValues, a row holding NULL proves that the key exists but adds no name.
    if (!q.isNull(0)) names.push_back(q.textAt(0));
  }
  if (rc != SQLITE_DONE) return failure(rc, kRegCantRead);
  if (!keyFound) return kRegKeyDeleted;
  if (out) *out = std::move(names);
  return kRegOk;
}

std::string defaultRegistryPath() {
  constexpr std::size_t kMaxPath = 4096;
  auto env = [](const char* name) -> std::string_view {
    const char* value = std::getenv(name);
    // An unset variable and an empty one look the same to the choices below.
    return value ? value : "";
  };
  std::string path;
  if (std::string_view explicitPath = env("MARIVELLE_REGISTRY"); !explicitPath.empty()) {
    path = explicitPath;
  } else if (std::string_view config = env("XDG_CONFIG_HOME");
             !config.empty() && config.front() == '/') {
    path = std::string(config) + "/marivelle/registry.db";
  } else if (std::string_view home = env("HOME"); !home.empty()) {
    path = std::string(home) + "/.config/marivelle/registry.db";
  }
  // A path that is too long gives an empty result; it does not fall back to the next candidate.
  // Exactly 4096 bytes still pass.
  return path.size() <= kMaxPath ? path : std::string();
}

std::unique_ptr<RegistryStore> openUserRegistry(std::ostream* diagnostics,
                                                RegistryNoticeObserver observer) {
  auto store = std::make_unique<SqliteRegistry>(defaultRegistryPath(),
                                                kProgramRegistryBusyTimeoutMs, diagnostics);
  // The store has not touched its file yet, so the observer also hears of notices from the first
  // opening, such as a damaged file being set aside.
  if (observer) store->setNoticeObserver(std::move(observer));
  return store;
}

}  // namespace marivelle::platform
