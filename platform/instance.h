#pragma once
// The named single-instance marker: a second running copy of the program finds it, and can
// ask the copy that holds it to come to the front. It is released when the process ends,
// however it ends.

#include <memory>
#include <string_view>

namespace marivelle::platform {

class InstanceMarker {
 public:
  virtual ~InstanceMarker() = default;
  // Whether another start has asked the holder to come to the front since the last call.
  // Never waits; cheap enough to ask at every turn of the message loop.
  virtual bool takeFrontRequest() { return false; }
};

// The marker for `name` (made per user and session), or null when another process holds it
// already.
using InstanceMarkerFactory = std::unique_ptr<InstanceMarker> (*)(std::string_view name);

// Asks the process that holds the marker for `name` to come to the front; true when it was
// told. Never waits for an answer.
using InstanceFrontRequest = bool (*)(std::string_view name);

}  // namespace marivelle::platform
