#pragma once
// The command line grammar of a screen saver: the program name, then the first "/" or "-"
// and the letter after it; "a", "c" and "p" may be followed, anywhere later, by the decimal
// number of a window.

#include <string>
#include <string_view>

#include "frame/run_mode.h"
#include "platform/messages.h"

namespace marivelle::frame {

struct CommandLine {
  RunMode runMode = RunMode::Configure;
  platform::WindowHandle parentWindow = 0;  // 0: none
  friend bool operator==(const CommandLine&, const CommandLine&) = default;
};

// `text` is the whole command line, program name first. A window number too large for a
// handle names no window (0).
CommandLine ParseCommandLine(std::string_view text);

// The one text the grammar reads, from the arguments a POSIX program receives: the program
// name in double quotes when it holds a blank, then each argument after a single blank.
std::string joinCommandLine(int argc, const char* const* argv);

}  // namespace marivelle::frame
