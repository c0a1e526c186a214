#pragma once
// An open key of an option store, with the usual create-or-open, query, set, delete and
// close semantics on top of any RegistryStore.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace marivelle::store {

enum class RegAccess { Read, Write, ReadWrite };

// An open key. Move-only; closing twice is harmless. The store must outlive the handle.
class RegistryKey {
 public:
  RegistryKey() = default;
  RegistryKey(RegistryKey&& other) noexcept;
  RegistryKey& operator=(RegistryKey&& other) noexcept;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() { close(); }

  // Opens the key at `path`, creating it and its parents when missing, whatever the
  // access asked for. On failure the returned handle is closed and *status says why.
  static RegistryKey create(platform::RegistryStore& store, std::string_view path, RegAccess access,
                            platform::RegStatus* status = nullptr);

  bool isOpen() const { return store_ != nullptr; }
  const std::string& path() const { return path_; }

  // Query with the caller's buffer size: when the value exists and its size is at most
  // *size, its bytes are copied into data; when it is larger, nothing is copied and the
  // result is kRegMoreData. *size receives the stored size and *type the stored type
  // whenever the value exists. data may be null to ask for the size only.
  platform::RegStatus queryValue(std::string_view name, platform::RegType* type, void* data,
                       std::uint32_t* size) const;
  // A handle opened for Write only cannot query (kRegAccessDenied); one opened for Read only
  // cannot set or delete. Every operation on a closed handle answers kRegInvalidHandle, and
  // one whose key was deleted behind its back answers kRegKeyDeleted.
  platform::RegStatus setValue(std::string_view name, platform::RegType type, const void* data, std::uint32_t size);
  platform::RegStatus deleteValue(std::string_view name);
  // A subkey below this key (name may hold several components), created when missing.
  // A handle opened for Read only can open an existing subkey but not create one.
  RegistryKey createSubKey(std::string_view name, RegAccess access,
                           platform::RegStatus* status = nullptr) const;
  // kRegOk the first time, kRegInvalidHandle for a handle that is already closed.
  platform::RegStatus close();

 private:
  RegistryKey(platform::RegistryStore* store, std::string path, RegAccess access)
      : store_(store), path_(std::move(path)), access_(access) {}
  bool canRead() const { return access_ != RegAccess::Write; }
  bool canWrite() const { return access_ != RegAccess::Read; }

  platform::RegistryStore* store_ = nullptr;
  std::string path_;
  RegAccess access_ = RegAccess::Read;
};

}  // namespace marivelle::store
