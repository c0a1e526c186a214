#pragma once
// The single-instance marker of a desktop session: an abstract-namespace Unix socket bound
// to a name made of the program's marker name, the user and the display. The kernel frees
// the name when the socket closes, so a crashed or killed copy never leaves it taken.
// Where abstract sockets are not to be had (another network namespace, a sandbox), an
// flock'ed file under $XDG_RUNTIME_DIR does the same job, with a socket file beside it.
//
// The socket listens: a second start that finds the name taken connects to it, and the
// holder takes the connection as a request to come to the front. That needs nothing of the
// display (it works the same on Wayland), no window to be found first, and it reaches the
// very process the marker names. Abstract sockets have no file permissions, so the holder
// answers only connections of its own user (their credentials say whose they are).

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

// The options of this process: abstract sockets, $XDG_RUNTIME_DIR, and the session of
// $DISPLAY (or $WAYLAND_DISPLAY) as the scope.
InstanceMarkerOptions instanceMarkerOptionsFromEnvironment();

// Matches InstanceMarkerFactory: the marker for `name`, or null when another process of
// this user and session holds it.
std::unique_ptr<InstanceMarker> acquireInstanceMarker(std::string_view name);
std::unique_ptr<InstanceMarker> acquireInstanceMarkerWith(std::string_view name,
                                                          const InstanceMarkerOptions& options);

// Matches InstanceFrontRequest: asks the holder of the marker for `name` (of this user and
// session) to come to the front; true when it was reached. Never waits for the holder.
bool askInstanceToFront(std::string_view name);
bool askInstanceToFrontWith(std::string_view name, const InstanceMarkerOptions& options);

// The session an X display name stands for: the same server whatever screen it names
// (":0" for ":0.0" and "unix:0"); other names as they are.
std::string sessionScope(std::string_view display);

// The abstract socket name (without its leading zero byte) and the lock file's base name
// for a marker name and scope; both are bounded whatever the inputs' lengths.
std::string instanceSocketName(std::string_view name, std::string_view scope, unsigned userId);
std::string instanceLockFileName(std::string_view name, std::string_view scope, unsigned userId);

}  // namespace marivelle::platform
