#pragma once
// The named single-instance marker: a second running copy of the program finds it. It is
// released when the process ends, however it ends.

#include <memory>
#include <string_view>

namespace marivelle::platform {

class InstanceMarker {
 public:
  virtual ~InstanceMarker() = default;
};

// The marker for `name` (made per user), or null when another process holds it already.
using InstanceMarkerFactory = std::unique_ptr<InstanceMarker> (*)(std::string_view name);

}  // namespace marivelle::platform
