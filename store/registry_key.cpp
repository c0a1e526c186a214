/*
 * Implements a key handle as a store pointer, a normalized path and an access mode. The store
 * keeps no open handle for it: operations pass the path each time, and closing merely forgets the
 * pointer, so a null store_ is what marks a closed key. Queries, sets and deletes check first that
 * the key is open, then the access, then the arguments, and only then reach the store.
 */
#include "store/registry_key.h"

#include <cstring>
#include <utility>

namespace marivelle::store {

using namespace platform;

// Taking the pointer out leaves the source closed, so only one handle refers to the key
// afterwards.
RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : store_(std::exchange(other.store_, nullptr)),
      path_(std::move(other.path_)),
      access_(other.access_) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  // Without this test a self-move would close the handle and lose its path.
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
  // result refers to the caller's status or to a local, so the code below can set it without null
  // tests. It is written on success too.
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
  // Without size, data is null as well (checked above), so the call only asks whether the value
  // exists and of what type.
  if (!size) return kRegOk;
  // The room must be saved before *size is overwritten. With room for 4 and 10 bytes stored, *size
  // becomes 10, the result is kRegMoreData and data is untouched.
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
  // Null data is accepted with size 0, which stores an empty value.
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

// The new handle gets the access asked for; this handle's own access matters only when the subkey
// has to be created.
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
  // The separator goes in only between two non-empty parts: "A" and "B" give "A\B", while an empty
  // parent path gives "B".
  if (!full.empty() && !relative->empty()) full += '\\';
  full += *relative;
  // Two parts that each fit can exceed the limit once joined.
  if (full.size() > kMaxKeyPathLength) {
    result = kRegBadPathName;
    return {};
  }
  // createKey would quietly bring a deleted parent back; a handle to a deleted key must
  // not be able to do that.
  result = store_->keyExists(path_);
  // Not finding this handle's own key means it was deleted after opening, which gets its own
  // status to tell it from a missing subkey.
  if (result == kRegFileNotFound) result = kRegKeyDeleted;
  if (result != kRegOk) return {};
  result = store_->keyExists(full);
  if (result == kRegFileNotFound) result = canWrite() ? store_->createKey(full) : kRegAccessDenied;
  if (result != kRegOk) return {};
  return RegistryKey(store_, std::move(full), access);
}

// Clearing store_ is what makes later calls answer kRegInvalidHandle. The destructor calls this
// too, harmlessly if the key is already closed.
RegStatus RegistryKey::close() {
  if (!store_) return kRegInvalidHandle;
  store_ = nullptr;
  path_.clear();
  return kRegOk;
}

}  // namespace marivelle::store
