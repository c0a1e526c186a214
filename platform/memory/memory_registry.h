#pragma once
// A registry store held in memory: deterministic, for tests and the headless renderer. It
// behaves like the database store, including case-insensitive names, first-write order of
// values and sorted subkeys, and can be told to fail the way a broken store does.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/registry.h"

namespace marivelle::platform {

class MemoryRegistry : public RegistryStore {
 public:
  MemoryRegistry();
  ~MemoryRegistry() override;

  // While set, every operation answers kRegCantOpen, as a store that cannot be opened does;
  // the contents are kept and come back when it is cleared.
  void setUnavailable(bool unavailable);
  // A notice the store hands out at the next takeNotices, as a real one would after it set
  // a damaged file aside.
  void addNotice(RegistryNotice notice);
  std::vector<RegistryNotice> takeNotices() override;
  // While set, operations that change the store answer kRegCantWrite and change nothing;
  // reads still work.
  void setWritesFail(bool fail);

  RegStatus createKey(std::string_view path) override;
  RegStatus keyExists(std::string_view path) override;
  RegStatus getValue(std::string_view path, std::string_view name, RegValue* out) override;
  RegStatus setValue(std::string_view path, std::string_view name, RegType type,
                     std::span<const std::uint8_t> data) override;
  RegStatus deleteValue(std::string_view path, std::string_view name) override;
  RegStatus deleteKey(std::string_view path) override;
  RegStatus listValues(std::string_view path, std::vector<RegValue>* out) override;
  RegStatus listSubKeys(std::string_view path, std::vector<std::string>* out) override;

 private:
  std::vector<RegistryNotice> notices_;
  struct Node;
  // Checks shared by every operation; kRegOk when the call may go ahead.
  RegStatus admit(std::string_view path, bool writes) const;
  Node* find(std::string_view path) const;

  mutable std::mutex mutex_;
  std::unique_ptr<Node> root_;
  std::uint64_t nextSequence_ = 0;
  bool unavailable_ = false;
  bool writesFail_ = false;
};

}  // namespace marivelle::platform
