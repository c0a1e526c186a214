#pragma once
// A folder that a child process really cannot write to, made in one of the ways users meet:
// a read-only mount, or permission bits on the folder and its files. Tests often run as
// root, whom permission bits do not stop; the child then drops to an unprivileged user so
// that they bind. Each way is checked in the child before anything runs, and a machine that
// cannot make it says why, for the test to skip.

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/run_program.h"

namespace marivelle::platform::testing {

enum class ReadOnlyWay { Mount, Permissions };

const char* describe(ReadOnlyWay way);
inline void PrintTo(ReadOnlyWay way, std::ostream* os) {
  *os << describe(way);
}

struct ReadOnlyRun {
  bool available = false;  // false: the folder could not be made read-only; skipReason says why
  std::string skipReason;
  std::string report;  // what the body returned in the child: its failures, empty when none
};

// Runs body in a child process that sees `folder` (and everything in it) read-only.
ReadOnlyRun runWithReadOnlyFolder(ReadOnlyWay way, const std::string& folder,
                                  const std::function<std::string()>& body);

// Runs body in a child process in which `folder` is a small file system of its own, holding
// the folder's files as they were, with no byte left free.
ReadOnlyRun runWithFullDisk(const std::string& folder, const std::function<std::string()>& body);

// Runs a program in the same kind of child. Sets *skipReason and returns nothing when the
// folder could not be made read-only.
std::optional<ProgramResult> runProgramWithReadOnlyFolder(
    ReadOnlyWay way, const std::string& folder, const std::string& program,
    const std::vector<std::string>& args,
    const std::map<std::string, std::optional<std::string>>& env, std::string* skipReason);

// The names in a folder with a digest of each file's bytes, to see that nothing came, went or
// changed.
std::map<std::string, std::string> folderListing(const std::string& folder);

}  // namespace marivelle::platform::testing
