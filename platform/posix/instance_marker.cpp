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

// Holds the marker's descriptor (a bound socket, or a locked file) and, when there is one,
// the socket a second start connects to.
class FileDescriptorMarker final : public InstanceMarker {
 public:
  FileDescriptorMarker(int fd, int listening, std::string socketFile = {})
      : fd_(fd), listening_(listening), socketFile_(std::move(socketFile)) {}
  ~FileDescriptorMarker() override {
    if (listening_ >= 0 && listening_ != fd_) ::close(listening_);
    // The lock is still held here: nobody else can have made the file anew.
    if (!socketFile_.empty()) ::unlink(socketFile_.c_str());
    if (fd_ >= 0) ::close(fd_);
  }

  bool takeFrontRequest() override {
    if (listening_ < 0) return false;
    bool asked = false;
    for (;;) {
      const int peer = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (peer < 0) {
        if (errno == EINTR) continue;
        return asked;
      }
      ucred credentials{};
      socklen_t length = sizeof credentials;
      if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
          credentials.uid == ::getuid())
        asked = true;
      ::close(peer);
    }
  }

 private:
  int fd_;
  int listening_;
  std::string socketFile_;
};

enum class Outcome { Held, Taken, Unavailable };

// The address of an abstract socket name, or of a socket file; false when it does not fit.
bool addressOf(const std::string& name, bool abstract, sockaddr_un* address, socklen_t* length) {
  *address = {};
  address->sun_family = AF_UNIX;
  if (abstract) {
    // sun_path[0] stays 0: the abstract namespace. The name's length is part of the name.
    const std::size_t n = std::min(name.size(), sizeof(address->sun_path) - 1);
    std::memcpy(address->sun_path + 1, name.data(), n);
    *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    return true;
  }
  if (name.size() + 1 > sizeof(address->sun_path)) return false;
  std::memcpy(address->sun_path, name.data(), name.size());
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
  return true;
}

Outcome bindAbstractSocket(const std::string& socketName, int* fdOut) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Outcome::Unavailable;
  sockaddr_un address;
  socklen_t addressLength = 0;
  addressOf(socketName, true, &address, &addressLength);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), addressLength) == 0) {
    // A marker that cannot listen still marks: second starts then cannot reach it.
    ::listen(fd, 8);
    *fdOut = fd;
    return Outcome::Held;
  }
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

// The socket file beside a lock file held: a stale one (its holder died) is replaced.
int listenBesideLock(const std::string& path) {
  sockaddr_un address;
  socklen_t length = 0;
  if (!addressOf(path, false, &address, &length)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool connectTo(const std::string& name, bool abstract) {
  sockaddr_un address;
  socklen_t length = 0;
  if (!addressOf(name, abstract, &address, &length)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // A listening Unix socket takes the connection at once, or refuses it (EAGAIN with its
  // queue full): nothing here waits for the holder.
  int result;
  do {
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
  } while (result != 0 && errno == EINTR);
  ::close(fd);
  return result == 0;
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

std::string sessionScope(std::string_view display) {
  const std::size_t colon = display.rfind(':');
  if (colon == std::string_view::npos) return std::string(display);
  std::string_view host = display.substr(0, colon);
  std::string_view number = display.substr(colon + 1);
  if (host == "unix") host = {};
  const std::size_t dot = number.find('.');
  if (dot != std::string_view::npos) number = number.substr(0, dot);
  return std::string(host) + ":" + std::string(number);
}

InstanceMarkerOptions instanceMarkerOptionsFromEnvironment() {
  InstanceMarkerOptions options;
  const std::string runtime = environment("XDG_RUNTIME_DIR");
  if (!runtime.empty() && runtime.front() == '/' && runtime.size() <= kMaxRuntimeDirectory)
    options.runtimeDirectory = runtime;
  const std::string display = environment("DISPLAY");
  options.scope = !display.empty() ? sessionScope(display) : environment("WAYLAND_DISPLAY");
  return options;
}

std::unique_ptr<InstanceMarker> acquireInstanceMarker(std::string_view name) {
  return acquireInstanceMarkerWith(name, instanceMarkerOptionsFromEnvironment());
}

namespace {

std::string lockPath(std::string_view name, const InstanceMarkerOptions& options, unsigned user) {
  if (options.runtimeDirectory.empty() || options.runtimeDirectory.size() > kMaxRuntimeDirectory)
    return {};
  return options.runtimeDirectory + "/" + instanceLockFileName(name, options.scope, user);
}

}  // namespace

std::unique_ptr<InstanceMarker> acquireInstanceMarkerWith(std::string_view name,
                                                          const InstanceMarkerOptions& options) {
  const unsigned user = ::getuid();
  int fd = -1;
  if (options.useAbstractSocket) {
    switch (bindAbstractSocket(instanceSocketName(name, options.scope, user), &fd)) {
      case Outcome::Held:
        return std::make_unique<FileDescriptorMarker>(fd, fd);
      case Outcome::Taken: return nullptr;
      case Outcome::Unavailable: break;
    }
  }
  if (const std::string path = lockPath(name, options, user); !path.empty()) {
    switch (lockFile(path, &fd)) {
      case Outcome::Held: {
        const std::string socketFile = path + ".socket";
        const int listening = listenBesideLock(socketFile);
        return std::make_unique<FileDescriptorMarker>(fd, listening,
                                                      listening >= 0 ? socketFile : std::string());
      }
      case Outcome::Taken: return nullptr;
      case Outcome::Unavailable: break;
    }
  }
  return std::make_unique<FileDescriptorMarker>(-1, -1);
}

bool askInstanceToFront(std::string_view name) {
  return askInstanceToFrontWith(name, instanceMarkerOptionsFromEnvironment());
}

bool askInstanceToFrontWith(std::string_view name, const InstanceMarkerOptions& options) {
  const unsigned user = ::getuid();
  if (options.useAbstractSocket && connectTo(instanceSocketName(name, options.scope, user), true))
    return true;
  const std::string path = lockPath(name, options, user);
  return !path.empty() && connectTo(path + ".socket", false);
}

}  // namespace marivelle::platform
