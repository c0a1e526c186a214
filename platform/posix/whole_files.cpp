/*
 * Moves whole texts through raw descriptors and reports failures as return values. Both writers
 * share one loop that runs until every byte is taken or a write fails; the reader appends chunks
 * until end of file, an error or the limit. Each errno is copied before a later call can overwrite
 * it.
 */
#include "platform/posix/whole_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace marivelle::platform {
namespace {

// 0, or the errno that stopped it (EIO when a write took nothing and said nothing).
int writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

int writeStandardOutput(std::string_view text) {
  return writeAll(STDOUT_FILENO, text);
}

FileFailure writePrivateFile(const std::string& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return {FileFailure::Step::Open, errno};
  const int writeError = writeAll(fd, text);
  // Closed even after a failed write, so the descriptor does not leak; the write's error wins when
  // both fail.
  const int closeError = ::close(fd) != 0 ? errno : 0;
  if (writeError != 0) return {FileFailure::Step::Write, writeError};
  if (closeError != 0) return {FileFailure::Step::Write, closeError};
  return {};
}

FileFailure readWholeFile(const std::string& path, std::size_t limit, std::string* text) {
  const bool fromStdin = path.empty();
  const int fd = fromStdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {FileFailure::Step::Open, errno};
  FileFailure failure;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = {FileFailure::Step::Read, errno};
      break;
    }
    // Checked before appending, and bytes the caller left in *text count too: with 4 there and a
    // limit of 10, reading 7 makes 11 and fails, leaving the 4.
    if (text->size() + static_cast<std::size_t>(n) > limit) {
      failure = {FileFailure::Step::TooLarge, 0};
      break;
    }
    text->append(buffer, static_cast<std::size_t>(n));
  }
  // Standard input was not opened here, so it stays open.
  if (!fromStdin) ::close(fd);
  return failure;
}

bool standardInputIsTerminal() {
  return ::isatty(STDIN_FILENO) == 1;
}

}  // namespace marivelle::platform
