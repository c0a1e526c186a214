#include "store/registry_key.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace marivelle::platform {
namespace {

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

const char* regStatusText(RegStatus status) {
  switch (status) {
    case kRegOk: return "success";
    case kRegFileNotFound: return "no such key or value";
    case kRegAccessDenied: return "access denied";
    case kRegInvalidHandle: return "the key handle is closed";
    case kRegWriteProtect: return "the registry store is read-only";
    case kRegDiskFull:
      return "the disk of the registry store is full";
    case kRegBusy:
      return "the registry store is in use by another program";
    case kRegInvalidParameter: return "invalid parameter";
    case kRegBadPathName: return "invalid key path";
    case kRegMoreData: return "the value is larger than the buffer";
    case kRegCantOpen: return "the registry store cannot be opened";
    case kRegCantRead: return "the registry store cannot be read";
    case kRegCantWrite: return "the registry store cannot be written";
    case kRegCorrupt: return "the registry store is damaged";
    case kRegKeyDeleted: return "the key has been deleted";
    default: return "unknown registry error";
  }
}

std::string storeProblemText(std::string_view storeName, RegStatus status) {
  const std::string name(storeName);
  switch (status) {
    case kRegBusy:
      return name + " is in use by another program";
    case kRegDiskFull:
      return "the disk that holds " + name + " is full";
    case kRegWriteProtect:
      return name + " is read-only";
    case kRegCantOpen:
      return name + " cannot be opened";
    case kRegCantRead:
      return name + " cannot be read (an input/output error)";
    case kRegCantWrite:
      return name + " cannot be written (an input/output error)";
    case kRegCorrupt:
      return name + " is damaged";
    case kRegAccessDenied:
      return name + " cannot be used: access denied";
    default:
      return name + " cannot be used: " + regStatusText(status);
  }
}

std::string registryNoticeText(const RegistryNotice& notice) {
  switch (notice.kind) {
    case RegistryNotice::Kind::DamagedFileKept:
      return "the option store " + notice.storePath + " was damaged; it is kept as " +
             notice.keptAs + " and a new, empty store has taken its place";
    case RegistryNotice::Kind::ReadOnly:
      return "the option store " + notice.storePath +
             " is read-only; changes to the options cannot be saved";
  }
  return "the option store " + notice.storePath + " needs attention";
}

RegistryNoticeObserver printRegistryNotices(std::string program) {
  return [program = std::move(program)](const RegistryNotice& notice) {
    // One write, so the line cannot be torn by another thread's output.
    const std::string line = program + ": " + registryNoticeText(notice) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  };
}

}  // namespace marivelle::platform
