#pragma once
// The program's persistent option store: keys below the current user's root, named by
// backslash paths ("Software\Korrin\Marivelle"), each holding typed values of exact bytes.
// Names of keys and values match without regard to ASCII case, as users of such stores
// expect. A RegistryStore is the storage (SQLite on disk, or memory for tests); the rules
// of paths, names and sizes here are the ones every store enforces. Open keys and the
// text format live above it, in store/.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marivelle::platform {

// Results are the classic registry error numbers; 0 is success.
using RegStatus = std::int32_t;
inline constexpr RegStatus kRegOk = 0;
inline constexpr RegStatus kRegFileNotFound = 2;      // no such key or value
inline constexpr RegStatus kRegAccessDenied = 5;      // the handle lacks the access
inline constexpr RegStatus kRegInvalidHandle = 6;     // the handle is closed
inline constexpr RegStatus kRegWriteProtect = 19;     // the store can be read but not changed
inline constexpr RegStatus kRegDiskFull = 112;        // no room is left where the store lives
inline constexpr RegStatus kRegBusy = 170;            // another program holds the store for now
inline constexpr RegStatus kRegInvalidParameter = 87;
inline constexpr RegStatus kRegBadPathName = 161;     // an empty or over-long path component
inline constexpr RegStatus kRegMoreData = 234;        // the value does not fit the caller's buffer
inline constexpr RegStatus kRegCantOpen = 1011;       // the store cannot be opened
inline constexpr RegStatus kRegCantRead = 1012;
inline constexpr RegStatus kRegCantWrite = 1013;
inline constexpr RegStatus kRegCorrupt = 1015;
inline constexpr RegStatus kRegKeyDeleted = 1018;     // the key went away while a handle was open

// What a status or a notice says to the user is the store's (store/registry_messages.h).

// Value types are stored as their number, so an unknown type survives a round trip.
using RegType = std::uint32_t;
inline constexpr RegType kRegNone = 0;
inline constexpr RegType kRegSz = 1;
inline constexpr RegType kRegBinary = 3;
inline constexpr RegType kRegDword = 4;

struct RegValue {
  std::string name;
  RegType type = kRegNone;
  std::vector<std::uint8_t> data;
  bool operator==(const RegValue&) const = default;
};

inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxValueNameLength = 16383;
// Whole paths and value sizes are bounded too, so that anything a store holds can be
// exported, read back by the text parser and walked without running out of stack.
inline constexpr std::size_t kMaxKeyPathLength = 2048;
inline constexpr std::size_t kMaxValueSize = std::size_t{1} << 20;

// "Software\\Korrin\\Marivelle" in canonical form: no leading or trailing backslash, no
// empty component, no component longer than kMaxKeyNameLength, at most kMaxKeyPathLength
// bytes in all, no control character (bytes below 0x20 and 0x7f). Leading and trailing
// backslashes are dropped; the empty path is the root. Case is kept as given. Returns
// nothing for a path that cannot name a key.
std::optional<std::string> normalizeKeyPath(std::string_view path);

// A value name: at most kMaxValueNameLength bytes and no control character. The empty
// name is the key's default value.
bool isValidValueName(std::string_view name);

// Something a store did or found on its own that the user should hear about, once: its file
// was damaged and has been kept aside for a fresh one, or it can be read but not changed.
struct RegistryNotice {
  enum class Kind { DamagedFileKept, ReadOnly };
  Kind kind = Kind::DamagedFileKept;
  std::string storePath;  // the store's file
  std::string keptAs;     // DamagedFileKept: where the damaged file is now
  bool operator==(const RegistryNotice&) const = default;
};

// Told of each notice as it happens, on the thread of the operation that caused it and while
// the store is busy with that operation: it must not use the store.
using RegistryNoticeObserver = std::function<void(const RegistryNotice&)>;

// Storage for keys and values. Paths handed to a store are already normalised (a store
// answers kRegBadPathName to one that is not, kRegInvalidParameter to a bad value name or
// a value larger than kMaxValueSize). Every operation is independent: a store never keeps
// a write half done. Operations on the values or subkeys of a key that does not exist
// answer kRegKeyDeleted. A store that cannot be used answers kRegCantOpen, kRegCantRead,
// kRegCantWrite, kRegDiskFull or kRegCorrupt; one that another program holds for the moment
// answers kRegBusy after a short wait, and may be tried again. Every operation is safe to
// call from any thread.
class RegistryStore {
 public:
  virtual ~RegistryStore() = default;

  // Creates the key and every missing parent; succeeds when it already exists.
  virtual RegStatus createKey(std::string_view path) = 0;
  // kRegOk when the key exists, kRegFileNotFound when it does not.
  virtual RegStatus keyExists(std::string_view path) = 0;
  // kRegFileNotFound when the key exists but the value does not. out->name is the name as
  // it was created.
  virtual RegStatus getValue(std::string_view path, std::string_view name, RegValue* out) = 0;
  // Replaces or adds the value; kRegKeyDeleted when the key does not exist.
  virtual RegStatus setValue(std::string_view path, std::string_view name, RegType type,
                             std::span<const std::uint8_t> data) = 0;
  virtual RegStatus deleteValue(std::string_view path, std::string_view name) = 0;
  // Deletes the key with all its subkeys and values; kRegFileNotFound when it does not
  // exist. The root cannot be deleted (kRegAccessDenied).
  virtual RegStatus deleteKey(std::string_view path) = 0;
  // Values in the order they were first written; names keep the case they were created in.
  virtual RegStatus listValues(std::string_view path, std::vector<RegValue>* out) = 0;
  // Names of the immediate subkeys, sorted without regard to case.
  virtual RegStatus listSubKeys(std::string_view path, std::vector<std::string>* out) = 0;

  // The notices that have come up since the last call, oldest first; each is handed out
  // once. A store with nothing of its own to tell (the one in memory) never has any.
  virtual std::vector<RegistryNotice> takeNotices() { return {}; }

  // Where the store keeps what it holds (its file), for messages; empty for a store that
  // has no such place.
  virtual std::string place() { return {}; }
  // What was wrong with the store itself the last time it could not be opened, as a few
  // words that follow its name ("is not a regular file"); empty when nothing more is known
  // than the status says.
  virtual std::string fileProblem() { return {}; }
};

}  // namespace marivelle::platform
