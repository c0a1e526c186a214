#pragma once
// Programs the end-to-end tests and benchmarks start: the X server, the saver under test,
// the host window and the X tools. Every wait has a bound; a child still running when its
// owner goes is killed and reaped, so no test leaves processes behind.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marivelle::harness {

using namespace std::chrono_literals;
using Milliseconds = std::chrono::milliseconds;

// Variables to set in a child's environment; nullopt removes one.
using Environment = std::map<std::string, std::optional<std::string>>;

struct ExitStatus {
  int code = -1;   // the exit code, or -1 when a signal ended the process
  int signal = 0;  // the signal that ended it, or 0
};

class ChildProcess {
 public:
  // Standard output and error go to the files named (empty: /dev/null). Null when the
  // program cannot be started.
  static std::unique_ptr<ChildProcess> start(const std::string& program, const std::vector<std::string>& args,
                                             const Environment& env, const std::string& outPath = {},
                                             const std::string& errPath = {});
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  bool running();
  // The exit status once the child ended within `bound`; nullopt while it still runs.
  std::optional<ExitStatus> waitForExit(Milliseconds bound);
  void sendSignal(int number);

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  bool reap(bool block);

  pid_t pid_;
  std::optional<ExitStatus> status_;
};

struct ToolResult {
  std::optional<ExitStatus> status;  // nullopt: killed after the bound
  std::string out;
};

// Runs a program to its end with its standard output collected (at most `maxOutput` bytes);
// it is killed when it runs longer than `bound`.
ToolResult runTool(const std::string& program, const std::vector<std::string>& args, const Environment& env,
                   Milliseconds bound = 20s, std::size_t maxOutput = 64u << 20);

// Polls `condition` until it holds or `bound` has passed.
bool waitUntil(const std::function<bool()>& condition, Milliseconds bound, Milliseconds poll = 50ms);

// The program's path on $PATH, or empty.
std::string findInPath(const std::string& name);

// The whole file, or empty.
std::string readFile(const std::string& path);

}  // namespace marivelle::harness
