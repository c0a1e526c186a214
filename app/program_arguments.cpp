/*
 * Turns the arguments into a ProgramArguments that main acts on, without touching a display. One
 * scan of the line picks between two readers: a line with an option goes through a strict loop
 * that gathers a host window or a display mode, and other lines go to the switch reader, which
 * answers help and a preview without a window itself. Mistakes in either leave through one helper
 * as a UsageError, and the first one found ends the reading. Text the user typed is made printable
 * before it is quoted in a message.
 */
#include "app/program_arguments.h"

#include <charconv>
#include <cstring>
#include <optional>

#include "frame/command_line.h"
#include "frame/run_mode.h"

#ifndef MARIVELLE_VERSION
#define MARIVELLE_VERSION "unknown"
#endif

namespace marivelle::app {
namespace {

constexpr std::string_view kSeeHelp = "; see 'marivelle --help'";

// Matched whole, or up to the "=", so that "-r" or "-window" stays a screen-saver switch. The
// two-dash spellings need no entry here, as the caller's "--" test catches them.
bool isHostOption(std::string_view a) {
  return a == "-root" || a == "-window-id" || a.starts_with("-window-id=");
}

// Whether the line is one of options rather than of screen-saver switches: the screen-saver
// grammar would read any of these as a switch letter and run full screen.
bool optionLine(const std::vector<std::string_view>& args) {
  // One such argument anywhere decides for the whole line: "/s --root" is read as options, and
  // "/s" is then refused there. A bare "--" counts too.
  for (const std::string_view a : args)
    if (a.starts_with("--") || isHostOption(a)) return true;
  return false;
}

// Starts from a fresh result, so nothing gathered before the mistake reaches the caller. No
// newline is added; main prints one after the text.
ProgramArguments usageError(std::string what) {
  ProgramArguments result;
  result.action = ProgramAction::UsageError;
  result.error = "marivelle: " + std::move(what) + std::string(kSeeHelp);
  return result;
}

// A line of screen-saver switches, read as the grammar reads it (the first "/" or "-" and
// the letter after it). The letters a Linux user types for help ("-h", "/?") print it
// rather than take over the screen as any other letter does, and a preview without a window
// is a mistake in the line like --window-id without its id, not a window found missing.
ProgramArguments switchLine(const std::vector<std::string_view>& args) {
  // Joined with single spaces, so the arguments "/p" and "123" are read as "/p 123".
  std::string rest;
  for (const std::string_view a : args) {
    if (!rest.empty()) rest += ' ';
    rest += a;
  }
  // The character may stand inside a word: "/home/x" gives the letter 'h' and so shows the help. A
  // line without one, the empty line included, returns the defaults, which mean Run.
  const std::size_t sw = rest.find_first_of("/-");
  if (sw == std::string::npos) return {};
  // A "/" or "-" at the very end has no letter after it; the zero matches none of the help letters
  // and leaves the line to the grammar.
  const char letter = sw + 1 < rest.size() ? rest[sw + 1] : '\0';
  if (letter == 'h' || letter == 'H' || letter == '?') return {.action = ProgramAction::ShowHelp};
  // The grammar expects a program name first. The parse serves only this check: main parses the
  // real command line again for the run itself.
  const frame::CommandLine read = frame::ParseCommandLine("marivelle " + rest);
  if (read.runMode == frame::RunMode::Preview && read.parentWindow == 0)
    return usageError(printableArgument(rest.substr(sw, 2)) +
                      " needs the id of a window (a decimal number, or 0x and hexadecimal "
                      "digits, as xwininfo prints it)");
  return {};
}

// Stored has no option and would come out as "--desktop", so callers check for it first.
const char* modeOptionName(RunDisplayMode mode) {
  return mode == RunDisplayMode::Window ? "--window" : "--desktop";
}

}  // namespace

// The complaint is cleared first, because main takes a non-empty one as the sign of a bad value.
std::optional<std::uint32_t> seedFromEnvironment(const char* value, std::string& complaint) {
  complaint.clear();
  if (value == nullptr || *value == '\0') return std::nullopt;
  const char* end = value + std::strlen(value);
  std::uint32_t seed = 0;
  const auto [stop, error] = std::from_chars(value, end, seed);
  // Both tests are needed: "12x" parses as 12 but stops at the 'x', while 4294967296 is used up
  // whole and fails as out of range. A sign or a leading space fails as well.
  if (error == std::errc{} && stop == end) return seed;
  complaint = "marivelle: MARIVELLE_SEED is '" + printableArgument(value) +
              "', not a whole number from 0 to 4294967295; the water takes its seed from the time";
  return std::nullopt;
}

std::string printableArgument(std::string_view text, std::size_t limit) {
  std::string out;
  for (const char c : text.substr(0, limit)) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  if (text.size() > limit) out += "...";
  return out;
}

// Reads left to right into one result. Repeating an option is accepted while it asks for the same
// thing, and conflicts between host and mode are judged after the loop, so their order does not
// matter.
ProgramArguments readProgramArguments(const std::vector<std::string_view>& args) {
  if (!optionLine(args)) return switchLine(args);
  // Help and version answer wherever they stand, before anything else is judged.
  for (const std::string_view a : args) {
    // Exact matches only: "--help=x" falls through to the loop, which says the option takes no
    // value. "--window-id --help" shows the help, since this pass runs before any id is taken.
    if (a == "--help") return {.action = ProgramAction::ShowHelp};
    if (a == "--version") return {.action = ProgramAction::ShowVersion};
  }

  ProgramArguments result;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    const std::string shown = printableArgument(a);
    // No plain arguments are accepted, so "--" may only be the last one.
    if (optionsEnded) return usageError("unexpected argument '" + shown + "'");
    if (a == "--") {
      optionsEnded = true;
      continue;
    }

    if (a == "--window" || a == "--desktop") {
      const RunDisplayMode mode =
          a == "--window" ? RunDisplayMode::Window : RunDisplayMode::Desktop;
      if (result.displayMode != RunDisplayMode::Stored && result.displayMode != mode)
        return usageError("--window and --desktop ask for two display modes");
      result.displayMode = mode;
      continue;
    }

    HostWindow host = HostWindow::None;
    std::string_view option = a;
    std::optional<std::string_view> value;
    if (a == "--root" || a == "-root") {
      host = HostWindow::Root;
    } else if (a.starts_with("--window-id") || a.starts_with("-window-id")) {
      // "--window-id=0x1a" splits into the option and "0x1a"; without a "=", find gives npos and
      // substr keeps the whole argument.
      const std::size_t eq = a.find('=');
      option = a.substr(0, eq);
      // The prefix test above also lets in longer names such as "--window-idx", which are turned
      // away here.
      if (option != "--window-id" && option != "-window-id")
        return usageError("unknown option '" + shown + "'");
      host = HostWindow::WindowId;
      if (eq != std::string_view::npos) {
        value = a.substr(eq + 1);
      } else if (i + 1 < args.size()) {
        // Moves the loop past the id, whatever it looks like, so it is not read again as an
        // argument of its own.
        value = args[++i];
      } else {
        return usageError(std::string(option) + " needs the id of a window");
      }
    } else if (a.starts_with("--")) {
      const std::size_t eq = a.find('=');
      const std::string_view name = a.substr(0, eq);
      // The bare spellings were all handled earlier, so a known name here had a "=" attached, as
      // in "--root=5".
      if (name == "--help" || name == "--version" || name == "--root" || name == "--window" ||
          name == "--desktop")
        return usageError(printableArgument(name) + " takes no value");
      return usageError("unknown option '" + shown + "'");
    } else {
      // A screen-saver switch (or any other word) beside the options: which one was meant
      // cannot be told.
      std::string beside = result.hostOption;
      // Names only what was read so far: "--root /s" complains beside "--root", but "/s --root"
      // has nothing yet and says "the options".
      if (beside.empty() && result.displayMode != RunDisplayMode::Stored)
        beside = modeOptionName(result.displayMode);
      return usageError("unexpected argument '" + shown + "' beside " +
                        printableArgument(beside.empty() ? "the options" : beside));
    }

    platform::WindowHandle window = 0;
    if (host == HostWindow::WindowId) {
      // The value is set here: each path that chose WindowId either filled it or returned.
      const std::optional<platform::WindowHandle> id = frame::parseWindowId(*value);
      if (!id)
        return usageError("'" + printableArgument(*value) + "' is not a window id (" +
                          std::string(option) +
                          " takes a decimal number, or 0x and hexadecimal digits)");
      window = *id;
    }
    // Compared as parsed numbers, so "--window-id 26 --window-id=0x1a" names one window and
    // passes. Root carries window 0, and a repeated "--root" passes too.
    if (result.host != HostWindow::None && (result.host != host || result.window != window))
      return usageError(result.hostOption + " and " + std::string(option) +
                        " name two different windows");
    result.host = host;
    result.window = window;
    result.hostOption = std::string(option);
  }
  // A host's window shows the water the way the host asks; neither display mode is its.
  if (result.host != HostWindow::None && result.displayMode != RunDisplayMode::Stored)
    return usageError(std::string(modeOptionName(result.displayMode)) + " and " +
                      result.hostOption + " cannot be used together: " + result.hostOption +
                      " draws into a host's window");
  // Only a line of "--" alone gets here, as any other argument has set a host or a mode, or
  // returned.
  if (result.host == HostWindow::None && result.displayMode == RunDisplayMode::Stored)
    return usageError("no option was given after '--'");
  return result;
}

// A raw string, printed as it stands with its spaces and line breaks. The exit statuses it lists
// must stay in step with what main returns.
std::string programUsage() {
  return R"(Usage: marivelle [/c | /s | /t | /p ID | /a]
       marivelle --window | --desktop
       marivelle --root | --window-id ID
       marivelle --help | --version
Shows your pictures under a living water surface.

Screen-saver switches (the first "/" or "-" and the letter after it choose, in
either case):
  (none), /c     the options
  /s, /t         run: full screen over the primary screen (window mode), or
                 behind the desktop's windows (desktop mode), as last chosen;
                 any other letter does the same. Esc ends window mode.
  /p ID          draw into the window ID as a preview, following its size
  /a             the password: on Linux the session's screen locker owns it
  /h, /?         show this text, as -h, -? and --help do

Display mode of this run alone (the stored one stays unless you switch):
  --window       run in window mode, as a screen locker's command should
  --desktop      run in desktop mode; where it cannot be shown (no X session,
                 no status-area host), in window mode, saying why

Screen-saver hosts (X11; also written with one dash, as xscreensaver does):
  --root         draw full size into the window $XSCREENSAVER_WINDOW names,
                 or else into the screen's (virtual) root window
  --window-id ID draw into the window ID at its full size, following its size
  Input does not end these, nor /p; SIGTERM does, as hosts stop a screen saver.
  A window ID is decimal, or 0x and hexadecimal digits, as xwininfo prints it.

Other options:
  --help         show this text
  --version      show the name and version

Environment:
  MARIVELLE_REGISTRY   the options' store file, instead of the one below
  MARIVELLE_DEBUG=1    diagnostics on standard error (frames drawn, kernels)
  MARIVELLE_SIMD       scalar, sse2 or avx2: force one set of water kernels
  MARIVELLE_SEED       a whole number: the water's random seed, for runs that
                       show the same water (the time of the start otherwise)
  XSCREENSAVER_WINDOW  the window --root draws into (set by xscreensaver)
  DISPLAY              the X display; window mode also runs on Wayland
                       (WAYLAND_DISPLAY), the rest needs X
  XDG_CONFIG_HOME      where the store lives (default $HOME/.config)

Files:
  ${XDG_CONFIG_HOME:-$HOME/.config}/marivelle/registry.db
                       the options (read and change them with marivelle-reg)

Exit status: 0 ended normally, or a copy runs already on this display (which
comes to the front); 1 no display, no window to draw into, or the options
confirmed with OK in /c could not be saved; 2 bad arguments (a switch that needs
a window id given none included).
)";
}

// Adjacent literals are joined by the compiler, so the build must define MARIVELLE_VERSION as a
// quoted string. The newline is part of the text because main prints it with fputs, which adds
// none.
std::string programVersion() {
  return "marivelle " MARIVELLE_VERSION "\n";
}

}  // namespace marivelle::app
