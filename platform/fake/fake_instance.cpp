/*
 * Holds names in one process-wide set behind a mutex: acquiring inserts the name, and the marker's
 * destructor erases it.
 */
#include "platform/fake/fake_instance.h"

#include <mutex>
#include <set>
#include <string>

namespace marivelle::platform {
namespace {

struct HeldNames {
  std::mutex mutex;
  // The transparent comparison lets count search by string_view without building a string.
  std::set<std::string, std::less<>> names;
};

HeldNames& heldNames() {
  // Built on first use, with initialisation that is thread-safe in C++.
  static HeldNames held;
  return held;
}

class FakeInstanceMarker : public InstanceMarker {
 public:
  explicit FakeInstanceMarker(std::string name) : name_(std::move(name)) {}
  ~FakeInstanceMarker() override {
    HeldNames& held = heldNames();
    std::lock_guard lock(held.mutex);
    held.names.erase(name_);
  }

 private:
  std::string name_;
};

}  // namespace

std::unique_ptr<InstanceMarker> acquireFakeInstanceMarker(std::string_view name) {
  HeldNames& held = heldNames();
  std::lock_guard lock(held.mutex);
  // The insertion is also the test, so two threads cannot both get the name.
  if (!held.names.emplace(name).second) return nullptr;
  return std::make_unique<FakeInstanceMarker>(std::string(name));
}

bool fakeInstanceMarkerHeld(std::string_view name) {
  HeldNames& held = heldNames();
  std::lock_guard lock(held.mutex);
  return held.names.count(name) != 0;
}

}  // namespace marivelle::platform
