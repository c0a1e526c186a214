#pragma once
// A registry store held in memory: deterministic, for tests and the headless renderer. It
// behaves like the database store, including case-insensitive names, first-write order of
// values and sorted subkeys, and can be told to fail the way a broken store does.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/registry.h"

namespace marivelle::platform {

// The ways a store on disk lets its program down, as the one in memory plays them.
enum class RegistryFault {
  None,
  Busy,        // another program holds it: every operation answers kRegBusy
  Full,        // no room on its disk: reads work, changes answer kRegDiskFull
  IoError,     // the disk fails: reads answer kRegCantRead, changes kRegCantWrite
  ReadOnly,    // reads work, changes answer kRegWriteProtect
  NotAFile,    // a folder stands where the file should: everything answers kRegCantOpen
  Unreadable,  // no permission to open it: everything answers kRegCantOpen
};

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
  // The store fails as `fault` says until it is set to None; the contents are kept.
  void setFault(RegistryFault fault);
  // While stalled, every operation waits inside the store until the stall is lifted, as one
  // on a disk that does not answer would; then it goes on as usual.
  void setStalled(bool stalled);
  // Operations that have been waiting on the stall, and all operations asked so far.
  int stalledCalls() const;
  int calls() const;
  // What a fault that keeps the store from being opened says of it, as the store on disk
  // names its file's trouble.
  std::string fileProblem() override;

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
  // What a change is refused with, when the store takes reads but not changes.
  RegStatus writeRefusal() const;
  Node* find(std::string_view path) const;

  // Waits out a stall and counts the call; the lock is held on return.
  void enter(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::condition_variable stallLifted_;
  std::unique_ptr<Node> root_;
  std::uint64_t nextSequence_ = 0;
  bool unavailable_ = false;
  bool writesFail_ = false;
  RegistryFault fault_ = RegistryFault::None;
  bool stalled_ = false;
  int stalledCalls_ = 0;
  int calls_ = 0;
};

}  // namespace marivelle::platform
