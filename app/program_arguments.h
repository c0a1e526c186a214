#pragma once
// The desktop program's arguments, read before anything else starts (a display included):
// the GNU long options --help and --version, the display mode of one run (--window,
// --desktop), and the options of X11 screen-saver hosts (--root, --window-id, also with one
// dash as xscreensaver's programs take them). A line with none of them is left to the
// screen-saver grammar (frame/command_line.h), which keeps reading "/s", "-s", "/p 123" and
// any other letter as it always has, except the two a Linux user types for help ("-h",
// "/?" and the like) and a "/p" without a window, which are answered here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/messages.h"

namespace marivelle::app {

enum class ProgramAction {
  Run,          // start the water (as the switches or the host options say)
  ShowHelp,     // the usage on standard output, exit 0
  ShowVersion,  // name and version on standard output, exit 0
  UsageError,   // `error` on standard error, exit 2
};

// A window of another program the water is drawn into at its full size, named by option.
enum class HostWindow {
  None,      // the screen-saver switches choose
  Root,      // $XSCREENSAVER_WINDOW, or the screen's (virtual) root window
  WindowId,  // the id given
};

// The display mode of a run that the line chose for that run alone; the stored one stays.
enum class RunDisplayMode {
  Stored,   // as the options store it: the mode the last run ended in
  Window,   // --window
  Desktop,  // --desktop
};

struct ProgramArguments {
  ProgramAction action = ProgramAction::Run;
  // UsageError: one line for the user, program name first, ending in the pointer to --help.
  std::string error = {};
  HostWindow host = HostWindow::None;
  platform::WindowHandle window = 0;  // WindowId
  // The host option as it was written ("-root", "--window-id"), for messages.
  std::string hostOption = {};
  RunDisplayMode displayMode = RunDisplayMode::Stored;
};

// `args` are the arguments after the program name.
ProgramArguments readProgramArguments(const std::vector<std::string_view>& args);

// The text --help prints: every switch and option, the environment variables and files.
std::string programUsage();
// The line --version prints.
std::string programVersion();

// $MARIVELLE_SEED: the water's random seed, so that two runs show the same water (a
// benchmark compares builds that way). Unset or empty is none; anything but a whole number
// from 0 to 4294967295 is none too, with `complaint` saying so.
std::optional<std::uint32_t> seedFromEnvironment(const char* value, std::string& complaint);

// Text from outside (an argument, an environment variable) made fit for one line on a
// terminal: control and non-ASCII bytes become '?', and it is cut after `limit` bytes.
std::string printableArgument(std::string_view text, std::size_t limit = 200);

}  // namespace marivelle::app
