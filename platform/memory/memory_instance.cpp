/*
 * Keeps a process-wide table of held names, each with a count of front requests, behind one mutex.
 * Acquiring a marker adds a name, asking raises its count, the holder's takeFrontRequest clears
 * it, and destroying the marker removes the entry.
 */
#include "platform/memory/memory_instance.h"

#include <map>
#include <mutex>
#include <string>

namespace marivelle::platform {
namespace {

struct HeldNames {
  std::mutex mutex;
  // Each held name with the requests to come to the front not yet taken.
  std::map<std::string, int, std::less<>> names;
};

HeldNames& heldNames() {
  static HeldNames held;
  return held;
}

class MemoryInstanceMarker : public InstanceMarker {
 public:
  explicit MemoryInstanceMarker(std::string name) : name_(std::move(name)) {}
  ~MemoryInstanceMarker() override {
    // Requests not yet taken vanish with the entry, so the next holder starts at 0.
    HeldNames& held = heldNames();
    std::lock_guard lock(held.mutex);
    held.names.erase(name_);
  }
  bool takeFrontRequest() override {
    HeldNames& held = heldNames();
    std::lock_guard lock(held.mutex);
    const auto it = held.names.find(name_);
    if (it == held.names.end() || it->second == 0) return false;
    // Requests merge: after three of them, the first call returns true and the next false.
    it->second = 0;
    return true;
  }

 private:
  std::string name_;
};

}  // namespace

std::unique_ptr<InstanceMarker> acquireMemoryInstanceMarker(std::string_view name) {
  HeldNames& held = heldNames();
  std::lock_guard lock(held.mutex);
  // emplace leaves an existing entry alone, so a failed attempt keeps the holder's count.
  if (!held.names.emplace(std::string(name), 0).second) return nullptr;
  return std::make_unique<MemoryInstanceMarker>(std::string(name));
}

bool askMemoryInstanceToFront(std::string_view name) {
  HeldNames& held = heldNames();
  std::lock_guard lock(held.mutex);
  const auto it = held.names.find(name);
  if (it == held.names.end()) return false;
  ++it->second;
  return true;
}

bool memoryInstanceMarkerHeld(std::string_view name) {
  HeldNames& held = heldNames();
  std::lock_guard lock(held.mutex);
  return held.names.count(name) != 0;
}

}  // namespace marivelle::platform
