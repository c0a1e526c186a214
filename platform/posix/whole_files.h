#pragma once
// Whole files and the standard streams as a command-line tool reads and writes them:
// through file descriptors, so that a private copy is private from its first byte, and a
// short write or an interrupted read is carried on rather than taken for the end.

#include <cstddef>
#include <string>
#include <string_view>

namespace marivelle::platform {

// What stopped a file operation: nothing, or the step that failed with its errno.
struct FileFailure {
  enum class Step { None, Open, Read, Write, TooLarge };
  Step step = Step::None;
  int error = 0;
  explicit operator bool() const { return step != Step::None; }
};

// All of the text to standard output; 0, or the errno that stopped it.
int writeStandardOutput(std::string_view text);

// Creates the file (or empties it) readable and writable by its owner only, then writes
// the text; a failure to close it is a failure to write.
FileFailure writePrivateFile(const std::string& path, std::string_view text);

// The whole file, or standard input when `path` is empty, into *text; TooLarge once more
// than `limit` bytes come.
FileFailure readWholeFile(const std::string& path, std::size_t limit, std::string* text);

// Whether standard input is a terminal someone can answer on.
bool standardInputIsTerminal();

}  // namespace marivelle::platform
