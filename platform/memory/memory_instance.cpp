#include "platform/memory/memory_instance.h"

#include <mutex>
#include <set>
#include <string>

namespace marivelle::platform {
namespace {

struct HeldNames {
  std::mutex mutex;
  std::set<std::string, std::less<>> names;
};

HeldNames& heldNames() {
  static HeldNames held;
  return held;
}

class MemoryInstanceMarker : public InstanceMarker {
 public:
  explicit MemoryInstanceMarker(std::string name) : name_(std::move(name)) {}
  ~MemoryInstanceMarker() override {
    HeldNames& held = heldNames();
    std::lock_guard lock(held.mutex);
    held.names.erase(name_);
  }

 private:
  std::string name_;
};

}  // namespace

std::unique_ptr<InstanceMarker> acquireMemoryInstanceMarker(std::string_view name) {
  HeldNames& held = heldNames();
  std::lock_guard lock(held.mutex);
  if (!held.names.emplace(name).second) return nullptr;
  return std::make_unique<MemoryInstanceMarker>(std::string(name));
}

bool memoryInstanceMarkerHeld(std::string_view name) {
  HeldNames& held = heldNames();
  std::lock_guard lock(held.mutex);
  return held.names.count(name) != 0;
}

}  // namespace marivelle::platform
