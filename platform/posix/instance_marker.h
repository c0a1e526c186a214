#pragma once
// The single-instance marker of a desktop session: an abstract-namespace Unix socket bound
// to a name made of the program's marker name, the user and the display. The kernel frees
// the name when the socket closes, so a crashed or killed copy never leaves it taken.
// Where abstract sockets are not to be had (another network namespace, a sandbox), an
// flock'ed file under $XDG_RUNTIME_DIR does the same job.

#include <memory>
#include <string>
#include <string_view>

#include "platform/instance.h"

namespace marivelle::platform {

struct InstanceMarkerOptions {
  bool useAbstractSocket = true;
  // Where the lock file goes when the socket cannot be used; empty: no lock file, and the
  // marker is granted, since a program that cannot tell must not refuse to run.
  std::string runtimeDirectory;
  // What separates sessions of the same user (the display): one copy per session.
  std::string scope;
};

// The options of this process: abstract sockets, $XDG_RUNTIME_DIR, and $DISPLAY (or
// $WAYLAND_DISPLAY) as the scope.
InstanceMarkerOptions instanceMarkerOptionsFromEnvironment();

// Matches InstanceMarkerFactory: the marker for `name`, or null when another process of
// this user and session holds it.
std::unique_ptr<InstanceMarker> acquireInstanceMarker(std::string_view name);
std::unique_ptr<InstanceMarker> acquireInstanceMarkerWith(std::string_view name,
                                                          const InstanceMarkerOptions& options);

// The abstract socket name (without its leading zero byte) and the lock file's base name
// for a marker name and scope; both are bounded whatever the inputs' lengths.
std::string instanceSocketName(std::string_view name, std::string_view scope, unsigned userId);
std::string instanceLockFileName(std::string_view name, std::string_view scope, unsigned userId);

}  // namespace marivelle::platform
