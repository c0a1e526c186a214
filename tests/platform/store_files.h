#pragma once
// Store files in the states users' machines hold them in, for the tests of everything that
// reads a store someone else owns or cannot write.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/registry.h"
#include "settings/settings_store.h"

namespace marivelle::platform::testing {

// The key every usable state below holds its value "v" in.
inline constexpr std::string_view kStoreFileKey = settings::kRegistryKeyPath;

enum class Found {
  LogClosed,         // a store in the write-ahead log that nobody has open
  LogOpenElsewhere,  // the same while another connection has written into the log
  LogLeftByACrash,   // a writer died: the newest value is only in the log and its index
  RollbackJournal,   // a store kept without the log, as an older program or a user left it
  EmptyFile,
  NoTables,  // a database with nothing in it
  RandomBytes,
  DamagedPage,
  OtherProgram,  // somebody else's database
};

struct FoundCase {
  const char* what;
  Found found;
  RegStatus read;       // what a reader of "v" in kStoreFileKey is answered
  std::uint8_t value;   // its byte when read is kRegOk
  const char* problem;  // what a reader is told of the file when it cannot be used
  bool usable() const { return read == kRegOk || read == kRegKeyDeleted; }
};

inline constexpr FoundCase kFoundCases[] = {
    {"a logged store, closed", Found::LogClosed, kRegOk, 7, ""},
    {"a logged store open elsewhere", Found::LogOpenElsewhere, kRegOk, 9, ""},
    {"a logged store left by a crash", Found::LogLeftByACrash, kRegOk, 8, ""},
    {"a rollback-journal store", Found::RollbackJournal, kRegOk, 7, ""},
    {"an empty file", Found::EmptyFile, kRegKeyDeleted, 0, ""},
    {"a database with no tables", Found::NoTables, kRegKeyDeleted, 0, ""},
    {"random bytes", Found::RandomBytes, kRegCorrupt, 0, "is not a database"},
    {"a damaged page", Found::DamagedPage, kRegCorrupt, 0, "is not a sound database"},
    {"another program's database", Found::OtherProgram, kRegCantOpen, 0,
     "is not a registry database"},
};

// A connection that has to stay open for the state to last; closing it ends the state.
class HeldConnection;
struct HeldConnectionDeleter {
  void operator()(HeldConnection* connection) const;
};
using Held = std::unique_ptr<HeldConnection, HeldConnectionDeleter>;

// Makes the file at path in the given state (failures are reported to gtest).
Held makeFound(const std::string& path, Found found);

// The folder's names and bytes. A log's index is shared memory that every reader takes part
// in, so only its presence counts.
std::map<std::string, std::string> listing(const std::string& folder);

}  // namespace marivelle::platform::testing
