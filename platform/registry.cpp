/*
 * Checks key paths and value names, words statuses and notices, and implements the key handle on
 * top of a store. An open handle is just a store pointer, a canonical path and an access mode.
 * Queries and changes check the handle, then the access, then the arguments, and only then go to
 * the store by path, so nothing read earlier is reused.
 */
#include "platform/registry.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace marivelle::platform {
namespace {

// The parameter is unsigned so that UTF-8 bytes from 0x80 up cannot turn negative and pass for
// control characters.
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
  // Measured after trimming, so outer backslashes do not count towards the limit. An empty path
  // skips the loop below and is returned as the root.
  if (path.size() > kMaxKeyPathLength) return std::nullopt;
  std::string_view rest = path;
  while (!rest.empty()) {
    // For "A\B", cut is 1 and the name is "A"; then "B" has no backslash, so substr with npos
    // takes all of it and the loop ends.
    const std::size_t cut = rest.find('\\');
    const std::string_view name = rest.substr(0, cut);
    if (!isValidKeyName(name)) return std::nullopt;
    // Trailing backslashes are gone, so "a\\\\b" is the only way to an empty component,
    // and the next round rejects it.
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  return std::string(path);
}

// Unlike a key component, a value name may contain backslashes, since it is never split.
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
  // The observer owns its copy of the program name, so it can be kept after the caller's string is
  // gone.
  return [program = std::move(program)](const RegistryNotice& notice) {
    // One write, so the line cannot be torn by another thread's output.
    const std::string line = program + ": " + registryNoticeText(notice) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  };
}

RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : store_(std::exchange(other.store_, nullptr)),
      path_(std::move(other.path_)),
      access_(other.access_) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  // Without this test, self-assignment would close the handle and clear its path before either was
  // read.
  if (this != &other) {
    close();
    store_ = std::exchange(other.store_, nullptr);
    path_ = std::move(other.path_);
    access_ = other.access_;
  }
  return *this;
}

RegistryKey RegistryKey::create(RegistryStore& store, std::string_view path, RegAccess access,
                                RegStatus* status) {
  RegStatus ignored = kRegOk;
  RegStatus& result = status ? *status : ignored;
  std::optional<std::string> canonical = normalizeKeyPath(path);
  if (!canonical) {
    result = kRegBadPathName;
    return {};
  }
  result = store.createKey(*canonical);
  if (result != kRegOk) return {};
  return RegistryKey(&store, std::move(*canonical), access);
}

RegStatus RegistryKey::queryValue(std::string_view name, RegType* type, void* data,
                                  std::uint32_t* size) const {
  if (!store_) return kRegInvalidHandle;
  if (!canRead()) return kRegAccessDenied;
  if (data && !size) return kRegInvalidParameter;
  if (!isValidValueName(name)) return kRegInvalidParameter;
  RegValue value;
  const RegStatus status = store_->getValue(path_, name, &value);
  if (status != kRegOk) return status;
  if (type) *type = value.type;
  // Stores never hold more than kMaxValueSize bytes, so the size always fits.
  const auto stored = static_cast<std::uint32_t>(value.data.size());
  // Data is null here, as data without a size was refused above; the caller learns the type and
  // that the value exists.
  if (!size) return kRegOk;
  // The caller's capacity must be saved before the stored size overwrites it. With room for 4
  // bytes and a 10-byte value, *size becomes 10 and the result is kRegMoreData, so the caller can
  // retry with a larger buffer.
  const std::uint32_t room = *size;
  *size = stored;
  if (!data) return kRegOk;
  if (stored > room) return kRegMoreData;
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (stored) std::memcpy(data, value.data.data(), stored);
  return kRegOk;
}

RegStatus RegistryKey::setValue(std::string_view name, RegType type, const void* data,
                                std::uint32_t size) {
  if (!store_) return kRegInvalidHandle;
  if (!canWrite()) return kRegAccessDenied;
  // Null data with size 0 is accepted and stores an empty value.
  if (!data && size) return kRegInvalidParameter;
  if (size > kMaxValueSize || !isValidValueName(name)) return kRegInvalidParameter;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return store_->setValue(path_, name, type, std::span<const std::uint8_t>(bytes, size));
}

RegStatus RegistryKey::deleteValue(std::string_view name) {
  if (!store_) return kRegInvalidHandle;
  if (!canWrite()) return kRegAccessDenied;
  if (!isValidValueName(name)) return kRegInvalidParameter;
  return store_->deleteValue(path_, name);
}

// The access asked for applies to the new handle; whether a missing subkey may be created depends
// on this one.
RegistryKey RegistryKey::createSubKey(std::string_view name, RegAccess access,
                                      RegStatus* status) const {
  RegStatus ignored = kRegOk;
  RegStatus& result = status ? *status : ignored;
  if (!store_) {
    result = kRegInvalidHandle;
    return {};
  }
  std::optional<std::string> relative = normalizeKeyPath(name);
  if (!relative) {
    result = kRegBadPathName;
    return {};
  }
  std::string full = path_;
  // The separator goes only between two non-empty parts: "A" and "B\C" give "A\B\C", the root and
  // "B" give "B", and an empty name opens this same key again.
  if (!full.empty() && !relative->empty()) full += '\\';
  full += *relative;
  // Two parts that are each within the limit can exceed it together: 2000 + 1 + 100 bytes is over
  // 2048.
  if (full.size() > kMaxKeyPathLength) {
    result = kRegBadPathName;
    return {};
  }
  // createKey would quietly bring a deleted parent back; a handle to a deleted key must
  // not be able to do that.
  result = store_->keyExists(path_);
  if (result == kRegFileNotFound) result = kRegKeyDeleted;
  if (result != kRegOk) return {};
  result = store_->keyExists(full);
  // Only a missing subkey needs write access; an existing one is opened without calling createKey.
  if (result == kRegFileNotFound) result = canWrite() ? store_->createKey(full) : kRegAccessDenied;
  if (result != kRegOk) return {};
  return RegistryKey(store_, std::move(full), access);
}

// Only forgets the store and path, with no call into the store. The destructor and move assignment
// rely on a second close doing nothing.
RegStatus RegistryKey::close() {
  if (!store_) return kRegInvalidHandle;
  store_ = nullptr;
  path_.clear();
  return kRegOk;
}

}  // namespace marivelle::platform
