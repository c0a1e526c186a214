/*
 * Decides whether this process is the first of its user and session by claiming a name the kernel
 * grants to one holder. Name, scope and user id are folded into a bounded key, which is tried
 * first as an abstract socket and then, if sockets are unavailable, as a locked file. Each attempt
 * reports held, taken or unavailable, and only the last moves on to the next means. The returned
 * object owns the descriptor, so the claim lasts as long as the object does.
 */
#include "platform/posix/instance_marker.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace marivelle::platform {
namespace {

// Room for a readable part of the name; the hash keeps names apart that share it.
constexpr std::size_t kReadableNameLength = 40;
constexpr std::size_t kMaxRuntimeDirectory = 3000;

// FNV-1a in 64 bits: xor the byte in, then multiply, with overflow wrapping. The result must be
// the same in every copy of the program, which std::hash does not promise.
std::uint64_t fnv1a(std::string_view text, std::uint64_t h = 0xcbf29ce484222325ull) {
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// Both inputs come from outside (the scope is an environment variable): only a bounded,
// file-name-safe excerpt is ever used verbatim.
std::string readable(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, kReadableNameLength)) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_';
    out.push_back(safe ? c : '_');
  }
  return out;
}

// The hash covers the full name and scope, so names cut or altered by readable() still differ: "a
// b" and "a_b" look alike but hash apart. With at most 40 readable characters the key stays below
// 80 bytes.
std::string markerKey(std::string_view name, std::string_view scope, unsigned userId) {
  // The length prefix keeps ("ab", "c") and ("a", "bc") apart.
  std::string hashed = std::to_string(name.size()) + ":";
  hashed.append(name);
  hashed.append(scope);
  // Sixteen hex digits and the terminating zero.
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(hashed)));
  return "marivelle-" + std::to_string(userId) + "-" + readable(name) + "-" + hash;
}

// Owns the descriptor whose closing gives up the claim. A value of -1 stands for a marker granted
// without any claim behind it.
class FileDescriptorMarker final : public InstanceMarker {
 public:
  explicit FileDescriptorMarker(int fd) : fd_(fd) {}
  ~FileDescriptorMarker() override {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_;
};

enum class Outcome { Held, Taken, Unavailable };

Outcome bindAbstractSocket(const std::string& socketName, int* fdOut) {
  // Close-on-exec keeps a program started from this one from inheriting the socket and holding the
  // name after this process has ended.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Outcome::Unavailable;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path[0] stays 0: the abstract namespace. The name's length is part of the name.
  const std::size_t length = std::min(socketName.size(), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path + 1, socketName.data(), length);
  // Counts the leading zero byte and the name only. Passing the full structure size would make the
  // trailing zeros part of the name.
  const auto addressLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), addressLength) == 0) {
    *fdOut = fd;
    return Outcome::Held;
  }
  // Saved first, since close may overwrite errno.
  const int error = errno;
  ::close(fd);
  return error == EADDRINUSE ? Outcome::Taken : Outcome::Unavailable;
}

// The lock, not the file's existence, marks the holder: a file left behind by an earlier run is
// simply opened and locked again. A symbolic link at the path makes the open fail, which counts as
// unavailable.
Outcome lockFile(const std::string& path, int* fdOut) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Outcome::Unavailable;
  // Without LOCK_NB a second copy would wait here until the first one ended instead of learning
  // that the marker is taken.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    *fdOut = fd;
    return Outcome::Held;
  }
  const int error = errno;
  ::close(fd);
  return error == EWOULDBLOCK ? Outcome::Taken : Outcome::Unavailable;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::string instanceSocketName(std::string_view name, std::string_view scope, unsigned userId) {
  return markerKey(name, scope, userId);
}

std::string instanceLockFileName(std::string_view name, std::string_view scope, unsigned userId) {
  return markerKey(name, scope, userId) + ".lock";
}

InstanceMarkerOptions instanceMarkerOptionsFromEnvironment() {
  InstanceMarkerOptions options;
  const std::string runtime = environment("XDG_RUNTIME_DIR");
  // A relative path would depend on the working directory, so two copies could lock different
  // files. Such a value is ignored, which leaves no lock file.
  if (!runtime.empty() && runtime.front() == '/' && runtime.size() <= kMaxRuntimeDirectory)
    options.runtimeDirectory = runtime;
  options.scope = environment("DISPLAY");
  if (options.scope.empty()) options.scope = environment("WAYLAND_DISPLAY");
  return options;
}

std::unique_ptr<InstanceMarker> acquireInstanceMarker(std::string_view name) {
  return acquireInstanceMarkerWith(name, instanceMarkerOptionsFromEnvironment());
}

std::unique_ptr<InstanceMarker> acquireInstanceMarkerWith(std::string_view name,
                                                          const InstanceMarkerOptions& options) {
  const unsigned user = ::getuid();
  int fd = -1;
  if (options.useAbstractSocket) {
    switch (bindAbstractSocket(instanceSocketName(name, options.scope, user), &fd)) {
      case Outcome::Held: return std::make_unique<FileDescriptorMarker>(fd);
      // Final: the lock file is not tried, since a copy holding the socket never locked it and the
      // file would look free.
      case Outcome::Taken: return nullptr;
      case Outcome::Unavailable: break;
    }
  }
  if (!options.runtimeDirectory.empty() && options.runtimeDirectory.size() <= kMaxRuntimeDirectory) {
    const std::string path = options.runtimeDirectory + "/" + instanceLockFileName(name, options.scope, user);
    switch (lockFile(path, &fd)) {
      case Outcome::Held: return std::make_unique<FileDescriptorMarker>(fd);
      case Outcome::Taken: return nullptr;
      case Outcome::Unavailable: break;
    }
  }
  // Neither means could tell, so the caller gets a marker that excludes nobody; null is kept for a
  // holder actually found.
  return std::make_unique<FileDescriptorMarker>(-1);
}

}  // namespace marivelle::platform
