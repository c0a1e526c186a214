#pragma once
// Single-instance markers held in this process: a set of names shared by every
// "process" a test runs one after another or side by side. A name is held from the
// acquisition until the marker is destroyed; a second start's request to come to the front
// waits in the holder's marker until it is taken.

#include <memory>
#include <string_view>

#include "platform/instance.h"

namespace marivelle::platform {

// An InstanceMarkerFactory: the marker for `name`, or null while someone holds it.
std::unique_ptr<InstanceMarker> acquireMemoryInstanceMarker(std::string_view name);

// An InstanceFrontRequest: true when someone holds `name`, whose marker is then asked.
bool askMemoryInstanceToFront(std::string_view name);

// Whether a marker for `name` is held right now.
bool memoryInstanceMarkerHeld(std::string_view name);

}  // namespace marivelle::platform
