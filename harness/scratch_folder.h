#pragma once
// A folder of one test's own for everything a program under test writes or reads of its
// session: its home, runtime folder, configuration and store, and the test's own files.

#include <filesystem>
#include <memory>
#include <string>

#include "harness/child_process.h"

namespace marivelle::harness {

class ScratchFolder {
 public:
  // marivelle-<tag>-XXXXXX under $TMPDIR (or /tmp), holding `runtime` (only its user may
  // enter it, as Qt and Wayland want) and `config`; null when it cannot be made.
  static std::unique_ptr<ScratchFolder> make(const std::string& tag);
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // Removes the folder with everything in it.
  ~ScratchFolder();

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

  // Nothing of the desktop the tests run in reaches the program (no display, Wayland
  // socket, Qt platform, session type, session bus, session manager, screen-saver window or
  // debug output); its home, runtime folder, configuration and store are in this folder.
  // `extra` adds to that or overrides it.
  Environment isolatedEnvironment(const Environment& extra = {}) const;

 private:
  explicit ScratchFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace marivelle::harness
