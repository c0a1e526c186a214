/*
 * Turns what callers type into names a store can hold: a key path loses its outer backslashes, is
 * bounded in length and is then tested one component at a time, while a value name is tested whole
 * and may be empty or contain backslashes.
 */
#include "platform/registry.h"

namespace marivelle::platform {
namespace {

// Bytes of 0x80 and above pass, so names may hold UTF-8 text.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool isValidKeyName(std::string_view name) {
  if (name.empty() || name.size() > kMaxKeyNameLength) return false;
  for (unsigned char c : name)
    if (c == '\\' || isControl(c)) return false;
  return true;
}

}  // namespace

std::optional<std::string> normalizeKeyPath(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  // Measured after the stripping, so outer backslashes do not count towards the limit.
  if (path.size() > kMaxKeyPathLength) return std::nullopt;
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t cut = rest.find('\\');
    const std::string_view name = rest.substr(0, cut);
    if (!isValidKeyName(name)) return std::nullopt;
    // Trailing backslashes are gone, so "a\\\\b" is the only way to an empty component,
    // and the next round rejects it.
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  return std::string(path);
}

bool isValidValueName(std::string_view name) {
  if (name.size() > kMaxValueNameLength) return false;
  for (unsigned char c : name)
    if (isControl(c)) return false;
  return true;
}

}  // namespace marivelle::platform
