#include "tests/platform/read_only_folder.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace marivelle::platform::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kUnprivilegedId = 65534;  // "nobody" on Debian and most others

// Reads errno, so it must be called straight after the failed call, before anything else can
// change it.
std::string why(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// The text goes out in one write, and a short write counts as failure: the kernel takes an id map
// only as a single write. The file must already exist.
bool writeText(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

// In the child: a private mount namespace in which the folder is bound read-only onto itself.
// Without root, a user namespace that maps only the caller's own ids gives the right to do so.
std::string mountReadOnly(const std::string& folder) {
  // Read before unshare: in a new user namespace with no map yet, both calls would give the
  // overflow id instead.
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (uid != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      return why("cannot make a user and mount namespace");
    // The kernel refuses a group map from an unprivileged process until setgroups is denied, so
    // this comes first. A failure here is left to show in the gid_map write.
    writeText("/proc/self/setgroups", "deny");
    // The three numbers are the id inside, the id outside and the length of the range: "1000 1000
    // 1" keeps user 1000 as user 1000 and maps nobody else.
    if (!writeText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !writeText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
      return why("cannot map the user into its namespace");
  } else if (::unshare(CLONE_NEWNS) != 0) {
    return why("cannot make a mount namespace");
  }
  // Without this, the mounts made below could spread to the rest of the system where mounts are
  // shared.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return why("cannot make the mounts private");
  struct statvfs vfs {};
  if (::statvfs(folder.c_str(), &vfs) != 0) return why("cannot look at the folder's mount");
  // A remount inside a user namespace must keep the flags the mount already has.
  unsigned long kept = 0;
  if (vfs.f_flag & ST_NOSUID) kept |= MS_NOSUID;
  if (vfs.f_flag & ST_NODEV) kept |= MS_NODEV;
  if (vfs.f_flag & ST_NOEXEC) kept |= MS_NOEXEC;
  if (vfs.f_flag & ST_NOATIME) kept |= MS_NOATIME;
  if (vfs.f_flag & ST_NODIRATIME) kept |= MS_NODIRATIME;
  if (vfs.f_flag & ST_RELATIME) kept |= MS_RELATIME;
  // Two steps, because the kernel ignores the read-only flag on a plain bind. The first makes the
  // folder a mount of its own; the second changes the flags of that mount alone.
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return why("cannot bind the folder");
  if (::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY | kept, nullptr) !=
      0)
    return why("cannot make the bound folder read-only");
  return {};
}

// In the child: root is not stopped by permission bits, an ordinary user is.
std::string dropPrivileges() {
  if (::geteuid() != 0) return {};
  // The user id goes last, since giving it up also gives up the right to change groups. Real,
  // effective and saved ids are all set, so root cannot be taken back.
  if (::setgroups(0, nullptr) != 0 ||
      ::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 ||
      ::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0)
    return why("cannot drop to an unprivileged user");
  return {};
}

// Tries to create a file instead of trusting the set-up. An empty result means the attempt failed,
// as it should; a file that was created is removed again.
std::string confirmReadOnly(const std::string& folder) {
  const std::string probe = folder + "/.write-probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  ::close(fd);
  ::unlink(probe.c_str());
  return "the folder can still be written";
}

// Must run in the child, as its effects last for the life of the process. An empty string means
// the folder is ready.
std::string prepareChild(ReadOnlyWay way, const std::string& folder) {
  std::string problem = way == ReadOnlyWay::Mount ? mountReadOnly(folder) : dropPrivileges();
  if (problem.empty()) problem = confirmReadOnly(folder);
  return problem;
}

// In the parent, for the permission way: the folder 0555 and its files 0444 while it lives,
// and every folder above it passable by others when the child will be another user.
class PermissionBits {
 public:
  PermissionBits(ReadOnlyWay way, const std::string& folder) {
    if (way != ReadOnlyWay::Permissions) return;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
      if (entry.is_regular_file(ec)) change(entry.path(), 0444);
    change(folder, 0555);
    if (::geteuid() == 0) {
      // Others need the search bit on each folder along the way, or the unprivileged child could
      // not reach the store at all. Only that bit is added, and only where it is missing: 0700
      // becomes 0701. The climb stops below the root folder.
      for (fs::path p = fs::path(folder).parent_path(); !p.empty() && p != p.root_path();
           p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0 && !(st.st_mode & S_IXOTH))
          change(p, (st.st_mode & 07777) | S_IXOTH);
      }
    }
  }
  // Undone newest first, so a path changed twice would end with its first mode.
  ~PermissionBits() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      ::chmod(it->first.c_str(), it->second);
  }
  PermissionBits(const PermissionBits&) = delete;
  PermissionBits& operator=(const PermissionBits&) = delete;

 private:
  void change(const fs::path& path, mode_t mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    saved_.emplace_back(path.string(), st.st_mode & 07777);
    ::chmod(path.c_str(), mode);
  }
  std::vector<std::pair<std::string, mode_t>> saved_;
};

}  // namespace

const char* describe(ReadOnlyWay way) {
  return way == ReadOnlyWay::Mount ? "a read-only mount" : "read-only permission bits";
}

namespace {

// Runs body in a child process once `prepare` has set it up there (an empty answer), and
// brings back what either said.
ReadOnlyRun runInChild(const std::string& what, const std::function<std::string()>& prepare,
                       const std::function<std::string()>& body) {
  ReadOnlyRun run;
  int channel[2];
  if (::pipe(channel) != 0) {
    run.skipReason = why("cannot make a pipe");
    return run;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(channel[0]);
    const std::string problem = prepare();
    // The first byte says whose words follow: S for the set-up, R for the body.
    const std::string message = problem.empty() ? "R" + body() : "S" + problem;
    std::size_t done = 0;
    while (done < message.size()) {
      const ssize_t n = ::write(channel[1], message.data() + done, message.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string message;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(channel[0], buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    message.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(channel[0]);
  int status = 0;
  if (pid > 0)
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  if (pid < 0 || message.empty()) {
    run.available = true;
    run.report = "the child ended without a word (status " + std::to_string(status) + ")";
  } else if (message[0] == 'S') {
    run.skipReason = what + " cannot be made here: " + message.substr(1);
  } else {
    run.available = true;
    run.report = message.substr(1);
  }
  return run;
}

// In the child: a private mount namespace in which a small file system takes the folder's
// place, holding what the folder held and filled to the last byte.
std::string fillOverFolder(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.is_regular_file(ec))
      files.emplace_back(entry.path().filename().string(), readFileBytes(entry.path().string()));
  if (::geteuid() != 0) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      return why("cannot make a user and mount namespace");
    writeText("/proc/self/setgroups", "deny");
    if (!writeText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !writeText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
      return why("cannot map the user into its namespace");
  } else if (::unshare(CLONE_NEWNS) != 0) {
    return why("cannot make a mount namespace");
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return why("cannot make the mounts private");
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0)
    return why("cannot mount a small file system on the folder");
  for (const auto& [name, bytes] : files) writeFileBytes(folder + "/" + name, bytes);
  const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return why("cannot make the filler");
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  const bool full = errno == ENOSPC;
  // What is left of a block, byte by byte.
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
  return full ? std::string() : why("cannot fill the small file system");
}

}  // namespace

ReadOnlyRun runWithReadOnlyFolder(ReadOnlyWay way, const std::string& folder,
                                  const std::function<std::string()>& body) {
  PermissionBits bits(way, folder);
  return runInChild(
      describe(way), [&] { return prepareChild(way, folder); }, body);
}

ReadOnlyRun runWithFullDisk(const std::string& folder, const std::function<std::string()>& body) {
  return runInChild(
      "a full file system", [&] { return fillOverFolder(folder); }, body);
}

std::optional<ProgramResult> runProgramWithReadOnlyFolder(
    ReadOnlyWay way, const std::string& folder, const std::string& program,
    const std::vector<std::string>& args,
    const std::map<std::string, std::optional<std::string>>& env, std::string* skipReason) {
  // Tried on its own first, so a machine that cannot make the folder read-only is told apart
  // from a program that fails.
  const ReadOnlyRun probe = runWithReadOnlyFolder(way, folder, [] { return std::string(); });
  if (!probe.available) {
    *skipReason = probe.skipReason;
    return std::nullopt;
  }
  // Needed again, because the trial run restored the old modes when it returned.
  PermissionBits bits(way, folder);
  return runProgram(program, args, env, {}, [&] { return prepareChild(way, folder).empty(); });
}

// Maps each name directly in the folder to its size and a hash of its bytes, so two listings are
// equal when names and contents match. Subfolders are noted but not entered, and a folder that
// cannot be read gives an empty map.
std::map<std::string, std::string> folderListing(const std::string& folder) {
  std::map<std::string, std::string> listing;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(ec)) {
      listing[name] = "(not a file)";
      continue;
    }
    const std::string bytes = readFileBytes(entry.path().string());
    std::uint64_t h = 0xcbf29ce484222325ull;
    // Each byte is mixed in before the multiplication, so the order of bytes counts as well as
    // their values; the product wraps at 64 bits.
    for (const unsigned char b : bytes) h = (h ^ b) * 0x100000001b3ull;
    listing[name] = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(h);
  }
  return listing;
}

}  // namespace marivelle::platform::testing
