#pragma once
// The registry as text a person can read and edit, laid out like the familiar .reg files:
//
//   Marivelle Registry 1
//
//   [Software\Korrin\Marivelle]
//   "Rain"=hex:01
//   "Count"=dword:0000000a
//   "Image Directory"=sz(1024):"/home/me/Pictures"
//   "Odd"=hex(7):41,00,00
//   "Gone"=-
//   [-Software\Korrin\Old]
//
// The first line names the format. A section "[path]" opens (and creates) a key; "[-path]"
// deletes a key with everything below it. Paths are below the user's root; a leading
// "HKEY_CURRENT_USER\" or "HKCU\" is accepted and dropped, and "[HKEY_CURRENT_USER]" is the
// root itself. Value lines belong to the section above them: the name in double quotes (or
// @ for the unnamed value), then
//   hex:BB,BB,...        REG_BINARY bytes
//   hex(T):BB,...        bytes of type T (hexadecimal), for any type
//   dword:XXXXXXXX       REG_DWORD, 4 bytes little-endian
//   sz:"text"            REG_SZ: the text and one zero byte ("text" alone means the same)
//   sz(N):"text"         REG_SZ of N bytes: the text, then zero bytes up to N
//   -                    deletes the value
// In quoted text \\ is a backslash and \" a quote. A hex list may go on over several lines,
// each but the last ending in a backslash. Lines starting with ';' or '#' are comments.
//
// Export writes each value in the exact form above, falling back to hex(1) for a REG_SZ
// that is not plain text followed by zero bytes, so export followed by import gives back
// the very bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/registry_key.h"

namespace marivelle::store {

inline constexpr std::string_view kRegistryTextHeader = "Marivelle Registry 1";
// Room for the longest line export writes: a value of kMaxValueSize bytes on one line.
inline constexpr std::size_t kMaxRegistryTextLineLength = std::size_t{4} << 20;

struct RegTextEntry {
  enum class Kind { Key, DeleteKey, Value, DeleteValue };
  Kind kind = Kind::Key;
  std::string path;  // canonical key path
  platform::RegValue value;    // the name for Value and DeleteValue; type and data for Value
  std::size_t line = 0;
};

struct RegTextError {
  std::size_t line = 0;  // 1-based
  std::string message;
};

struct RegTextParseResult {
  std::vector<RegTextEntry> entries;
  std::optional<RegTextError> error;  // set when the text was refused; entries are empty then
  bool ok() const { return !error.has_value(); }
};

// Reads untrusted text: every size is bounded (values kMaxValueSize, lines
// kMaxRegistryTextLineLength, names and paths as registry.h says) and every fault is
// reported with its line.
RegTextParseResult parseRegistryText(std::string_view text);

// The key at rootPath and every key below it, depth first, subkeys in the store's sorted
// order, values in the store's order. On failure returns "" and sets *status.
std::string exportRegistryText(platform::RegistryStore& store, std::string_view rootPath,
                               platform::RegStatus* status = nullptr);

// Parses the whole text first, so text with a fault changes nothing; then applies the
// entries in order. Deleting a key or value that does not exist is not an error. Returns
// kRegInvalidParameter for text that does not parse, or the store's error; *error then
// says what and where ("line 12: ...").
platform::RegStatus importRegistryText(platform::RegistryStore& store, std::string_view text,
                             std::string* error = nullptr);

// "HKEY_CURRENT_USER\Software" and "HKCU\Software" (any case) name "Software"; one prefix is
// dropped, so "HKCU\HKCU" is a key called "HKCU". Anything else is returned unchanged.
std::string_view stripUserRootPrefix(std::string_view path);
// A canonical path as people see it: "HKEY_CURRENT_USER\Software\...".
std::string displayKeyPath(std::string_view path);

}  // namespace marivelle::store
