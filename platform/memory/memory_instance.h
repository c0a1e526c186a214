#pragma once
// Single-instance markers held in this process: a set of names shared by every
// "process" a test runs one after another or side by side. A name is held from the
// acquisition until the marker is destroyed.

#include <memory>
#include <string_view>

#include "platform/instance.h"

namespace marivelle::platform {

// An InstanceMarkerFactory: the marker for `name`, or null while someone holds it.
std::unique_ptr<InstanceMarker> acquireMemoryInstanceMarker(std::string_view name);

// Whether a marker for `name` is held right now.
bool memoryInstanceMarkerHeld(std::string_view name);

}  // namespace marivelle::platform
