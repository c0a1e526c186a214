#pragma once
// Tells when the entries of one folder change while the program runs: a file added,
// removed, renamed, or moved in over another. The program counts on nothing more than that
// something changed; it lists the folder again itself. A change to a file's bytes in place
// is not an entry's change: that file is read anew at its next turn anyway.
//
// Polled on the user-interface thread, once a frame: cheap, and never blocking. One
// instance per process. platform/qt/ serves the real desktop (inotify, through
// QFileSystemWatcher), platform/memory/ the tests, which say when a change happens.

#include <cstdint>
#include <string>

namespace marivelle::platform {

class FolderWatch {
 public:
  virtual ~FolderWatch() = default;
  // Watches `folder` from now on instead of the one watched before; an empty text watches
  // nothing. A folder that cannot be watched yet (missing, not a folder, not readable) is
  // looked for again every few seconds, and its coming counts as a change; so does its
  // going.
  virtual void watch(const std::string& folder) = 0;
  // The changes seen since the program began; it only ever grows, so a caller keeps the
  // count it has acted on and compares.
  virtual std::uint64_t changes() const = 0;
};

}  // namespace marivelle::platform
