#pragma once
// The command line grammar of a screen saver: the program name, then the first "/" or "-"
// and the letter after it; "a", "c" and "p" may be followed, anywhere later, by the number
// of a window: decimal, or hexadecimal after "0x" as X11's tools print window ids.

#include <optional>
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

// A window id given on its own (an option's value, an environment variable): the whole text
// is a decimal number or "0x" and hexadecimal digits, as xwininfo prints them. Nothing for
// any other text, for 0 and for a number no X resource id can be (above 0x1FFFFFFF).
std::optional<platform::WindowHandle> parseWindowId(std::string_view text);

// The one text the grammar reads, from the arguments a POSIX program receives: the program
// name in double quotes when it holds a blank, then each argument after a single blank.
std::string joinCommandLine(int argc, const char* const* argv);

}  // namespace marivelle::frame
