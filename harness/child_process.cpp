/*
 * Starts programs with posix_spawn, waits for them and collects their exit status. ChildProcess
 * owns one pid, and its checks go through reap, which stores the status once so that a pid already
 * collected is neither waited for nor signalled again. runTool is the one-call form: it reads a
 * pipe until the output ends or the time is up, then collects the program. Both leave the child's
 * arguments, environment and signal state to spawn.
 */
#include "harness/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace marivelle::harness {
namespace {

using Clock = std::chrono::steady_clock;

// Only the first '=' splits an entry, so A=b=c gives the name A and the value b=c. The map leaves
// one entry per name: a change replaces the inherited value, and an empty string sets the variable
// while nullopt removes it.
std::vector<std::string> environmentWith(const Environment& changes) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::size_t eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value)
      merged[name] = *value;
    else
      merged.erase(name);
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : merged) out.push_back(name + "=" + value);
  return out;
}

// The pointers lead into the given strings, which must outlive the result and stay unchanged. The
// closing null marks the end of the list for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// On Linux a raw status of 0x0300 gives code 3, and 9 gives code -1 with signal 9.
ExitStatus decode(int status) {
  if (WIFEXITED(status)) return {WEXITSTATUS(status), 0};
  if (WIFSIGNALED(status)) return {-1, WTERMSIG(status)};
  return {};
}

// posix_spawn with the given standard output (a file, a pipe end, or /dev/null).
pid_t spawn(const std::string& program, const std::vector<std::string>& args, const Environment& env,
            posix_spawn_file_actions_t* actions) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envp = environmentWith(env);
  std::vector<char*> argvPointers = pointers(argv);
  std::vector<char*> envPointers = pointers(envp);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A signal the test sends to its child must not be blocked or ignored there.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // The two signal sets take effect only with these flags.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // posix_spawn takes a path and does not search PATH; it returns the error number instead of
  // setting errno.
  const int failed = posix_spawn(&pid, program.c_str(), actions, &attributes, argvPointers.data(), envPointers.data());
  posix_spawnattr_destroy(&attributes);
  return failed != 0 ? -1 : pid;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                                                  const Environment& env, const std::string& outPath,
                                                  const std::string& errPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.empty() ? "/dev/null" : outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.empty() ? "/dev/null" : errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t pid = spawn(program, args, env, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (pid <= 0) return nullptr;
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

ChildProcess::~ChildProcess() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
}

bool ChildProcess::reap(bool block) {
  if (status_) return true;
  int status = 0;
  for (;;) {
    // With WNOHANG a result of 0 means the child still runs; it passes the checks below and the
    // last line returns false.
    const pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (r == pid_) {
      status_ = decode(status);
      return true;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) status_ = ExitStatus{};  // not our child any more: nothing to wait for
    return r < 0;
  }
}

bool ChildProcess::running() { return !reap(false); }

std::optional<ExitStatus> ChildProcess::waitForExit(Milliseconds bound) {
  // running() stores the status when it sees the child's end, so status_ is filled whenever this
  // wait succeeds.
  if (!waitUntil([this] { return !running(); }, bound, 5ms)) return std::nullopt;
  return status_;
}

void ChildProcess::sendSignal(int number) {
  // A child that ends after this check stays a zombie until reap collects it, so its pid cannot
  // pass to another process in between.
  if (running()) ::kill(pid_, number);
}

ToolResult runTool(const std::string& program, const std::vector<std::string>& args, const Environment& env,
                   Milliseconds bound, std::size_t maxOutput) {
  ToolResult result;
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the child, apart from the copy made as its standard
  // output. If the pipe or the start fails, status stays empty.
  if (::pipe2(fds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const pid_t pid = spawn(program, args, env, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (pid <= 0) {
    ::close(fds[0]);
    return result;
  }
  // The parent's write end is closed by now; if it stayed open, read would not report the end of
  // the output.
  const auto deadline = Clock::now() + bound;
  char buffer[65536];
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Once out holds maxOutput bytes, further chunks are read and dropped, since a program whose
    // pipe is full would block.
    if (result.out.size() < maxOutput) result.out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  if (timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!timedOut) result.status = decode(status);
  return result;
}

bool waitUntil(const std::function<bool()>& condition, Milliseconds bound, Milliseconds poll) {
  const auto deadline = Clock::now() + bound;
  for (;;) {
    // The condition is tested before the clock, so a bound of 0 still tests once; 100 ms polled
    // every 50 ms tests at about 0, 50 and 100.
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(poll);
  }
}

std::string findInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry, which a shell takes as the current directory, is passed over.
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace marivelle::harness
