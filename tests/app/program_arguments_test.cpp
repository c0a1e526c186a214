// What the desktop program does with its arguments before anything starts: the screen-saver
// switches are left to their own grammar, the long options and the hosts' options are read
// here, and every mistake is one line that names --help.

#include "app/program_arguments.h"

#include <gtest/gtest.h>

#include <sstream>

namespace marivelle::app {
namespace {

// One command line and all that must be read from it. The defaults describe a line that asks for
// nothing special, so a plain row stops after the action. The rows fill the fields by position, so
// a new field belongs at the end; the rows about the display mode name their fields instead, to
// skip those between.
struct Case {
  // The views point at string literals, which outlive the table.
  std::vector<std::string_view> args;
  ProgramAction action;
  HostWindow host = HostWindow::None;
  // Zero stands for no window, which is why the rows that give 0 as an id expect a usage error.
  platform::WindowHandle window = 0;
  std::string said = {};  // UsageError: the whole line; Run: the host option as written
  // Stored is what a line that names no display mode must give. It is also expected of every usage
  // error, even where --window or --desktop had been written.
  RunDisplayMode mode = RunDisplayMode::Stored;
};

// Puts each argument in brackets, so that a failure shows where one ends and the next begins: the
// arguments /p and 123 print as "marivelle [/p] [123]", while a single "/p 123" would print as
// "marivelle [/p 123]".
std::string describe(const std::vector<std::string_view>& args) {
  std::ostringstream out;
  out << "marivelle";
  for (const std::string_view a : args) out << " [" << a << "]";
  return out.str();
}

TEST(ReadProgramArguments, ChoosesWhatRunsOrWhatIsSaid) {
  using enum ProgramAction;
  // Close neighbours in the table pin down where one grammar ends and the other begins. One dash
  // is enough for -root and -window-id, but -rootless is passed over, and -window leaves the mode
  // at Stored where --window chooses Window. Repeating an option is accepted when both agree: 26
  // and 0x1a are the same window, and the last spelling is the one reported. Two different windows
  // or two display modes are an error. A lone "--" is an error, yet after an option it only ends
  // the options.
  const Case cases[] = {
      // The screen saver's lines, whatever they hold, are not read here.
      {{}, Run},
      {{"/s"}, Run},
      {{"-s"}, Run},
      {{"/p", "123"}, Run},
      {{"/p", "0x200001"}, Run},
      {{"/p:77"}, Run},
      {{"/c"}, Run},
      {{"/a"}, Run},
      {{"-x"}, Run},
      {{"/s", "-h"}, Run},
      {{"-r"}, Run},
      {{"-rootless"}, Run},
      {{"-window"}, Run},
      {{"-"}, Run},
      {{"junk", "/c"}, Run},
      // ... but for the letters a Linux user types for help, in either case.
      {{"-h"}, ShowHelp},
      {{"-?"}, ShowHelp},
      {{"/?"}, ShowHelp},
      {{"/h"}, ShowHelp},
      {{"/H"}, ShowHelp},
      {{"-help"}, ShowHelp},
      {{"junk", "-?"}, ShowHelp},
      // A preview needs its window: without one the line is wrong, as --window-id alone is.
      {{"/p"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: /p needs the id of a window (a decimal number, or 0x and hexadecimal digits, "
       "as xwininfo prints it); see 'marivelle --help'"},
      {{"-P", "top"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: -P needs the id of a window (a decimal number, or 0x and hexadecimal digits, "
       "as xwininfo prints it); see 'marivelle --help'"},
      {{"/p", "0"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: /p needs the id of a window (a decimal number, or 0x and hexadecimal digits, "
       "as xwininfo prints it); see 'marivelle --help'"},
      // Help and version answer wherever they stand, whatever else is on the line.
      {{"--help"}, ShowHelp},
      {{"--version"}, ShowVersion},
      {{"/s", "--help"}, ShowHelp},
      {{"--bogus", "--version"}, ShowVersion},
      {{"--version", "--help"}, ShowVersion},
      {{"--root", "--help"}, ShowHelp},
      // The hosts' options, with one dash or two.
      {{"--root"}, Run, HostWindow::Root, 0, "--root"},
      {{"-root"}, Run, HostWindow::Root, 0, "-root"},
      {{"--window-id", "0x200001"}, Run, HostWindow::WindowId, 0x200001, "--window-id"},
      {{"-window-id", "2097153"}, Run, HostWindow::WindowId, 2097153, "-window-id"},
      {{"--window-id=0X1A"}, Run, HostWindow::WindowId, 0x1A, "--window-id"},
      {{"-window-id=26"}, Run, HostWindow::WindowId, 26, "-window-id"},
      {{"--root", "-root"}, Run, HostWindow::Root, 0, "-root"},
      {{"--window-id", "26", "--window-id=0x1a"}, Run, HostWindow::WindowId, 26, "--window-id"},
      {{
           "--",
       },
       UsageError,
       HostWindow::None,
       0,
       "marivelle: no option was given after '--'; see 'marivelle --help'"},
      {{"--root", "--"}, Run, HostWindow::Root, 0, "--root"},
      // The display mode of one run.
      {.args = {"--window"}, .action = Run, .mode = RunDisplayMode::Window},
      {.args = {"--desktop"}, .action = Run, .mode = RunDisplayMode::Desktop},
      {.args = {"--desktop", "--desktop", "--"}, .action = Run, .mode = RunDisplayMode::Desktop},
      {{"--window", "--desktop"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: --window and --desktop ask for two display modes; see 'marivelle --help'"},
      {{"--desktop=yes"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: --desktop takes no value; see 'marivelle --help'"},
      {{"--window", "/s"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: unexpected argument '/s' beside --window; see 'marivelle --help'"},
      {{"--desktop", "-root"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: --desktop and -root cannot be used together: -root draws into a host's "
       "window; see 'marivelle --help'"},
      // Mistakes: one line, naming --help.
      {{"--bogus"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: unknown option '--bogus'; see 'marivelle --help'"},
      {{"--Help"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: unknown option '--Help'; see 'marivelle --help'"},
      {{"--hel"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: unknown option '--hel'; see 'marivelle --help'"},
      {{"/s", "--bogus"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: unexpected argument '/s' beside the options; see 'marivelle --help'"},
      {{"--root", "/s"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: unexpected argument '/s' beside --root; see 'marivelle --help'"},
      {{"--root", "--", "/s"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: unexpected argument '/s'; see 'marivelle --help'"},
      {{"--root=1"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: --root takes no value; see 'marivelle --help'"},
      {{"--help=x"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: --help takes no value; see 'marivelle --help'"},
      {{"--window-id"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: --window-id needs the id of a window; see 'marivelle --help'"},
      {{"-window-id"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: -window-id needs the id of a window; see 'marivelle --help'"},
      {{"--window-idx", "3"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: unknown option '--window-idx'; see 'marivelle --help'"},
      {{"--window-id", "root"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: 'root' is not a window id (--window-id takes a decimal number, or 0x and "
       "hexadecimal digits); see 'marivelle --help'"},
      {{"--window-id="},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: '' is not a window id (--window-id takes a decimal number, or 0x and "
       "hexadecimal digits); see 'marivelle --help'"},
      {{"-window-id", "0"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: '0' is not a window id (-window-id takes a decimal number, or 0x and "
       "hexadecimal digits); see 'marivelle --help'"},
      {{"--root", "--window-id", "5"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: --root and --window-id name two different windows; see 'marivelle --help'"},
      {{"--window-id", "5", "-window-id", "6"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: --window-id and -window-id name two different windows; see 'marivelle --help'"},
      // What comes from outside reaches the terminal as one harmless line.
      {{"--\x1b[2J\nx"},
       UsageError,
       HostWindow::None,
       0,
       "marivelle: unknown option '--?[2J?x'; see 'marivelle --help'"},
  };
  for (const Case& c : cases) {
    // The table is one test with many rows, so the trace is what tells which command line a
    // failure belongs to.
    SCOPED_TRACE(describe(c.args));
    const ProgramArguments read = readProgramArguments(c.args);
    EXPECT_EQ(read.action, c.action);
    // The host, the window and the mode are checked for errors too. With --root and --window-id 5
    // together, the answer must be no host and window 0, not whichever option was read first.
    EXPECT_EQ(read.host, c.host);
    EXPECT_EQ(read.window, c.window);
    EXPECT_EQ(read.displayMode, c.mode);
    // The error is compared as a whole line, so rewording a message in the program means changing
    // its row here.
    if (c.action == ProgramAction::UsageError) {
      EXPECT_EQ(read.error, c.said);
    } else {
      // Rows without a host option leave the text empty, so this also checks that screen-saver
      // lines, help, version and the display modes report no host option.
      EXPECT_EQ(read.hostOption, c.said);
      EXPECT_TRUE(read.error.empty());
    }
  }
}

TEST(ReadProgramArguments, AnEndlessArgumentIsCutInTheMessage) {
  // The argument is 100002 characters long and matches no option, so it takes the path that quotes
  // an unknown option back to the user.
  const std::string endless = "--" + std::string(100000, 'x');
  const ProgramArguments read = readProgramArguments({endless});
  ASSERT_EQ(read.action, ProgramAction::UsageError);
  EXPECT_LT(read.error.size(), 300u);
  // The cut must show as dots, and the closing quote must follow them: the argument is shortened
  // before it is put into the message, so the rest of the line is not lost with it.
  EXPECT_NE(read.error.find("x...'"), std::string::npos) << read.error;
}

TEST(SeedFromEnvironment, TakesAWholeNumberAndSaysWhatItCannotTake) {
  // This local type hides the one above for the length of the test.
  struct Case {
    // A null pointer is a variable that is not set. Unset and empty both mean that no seed was
    // asked for, which is not a mistake.
    const char* value;
    std::optional<std::uint32_t> seed;
    bool complains;
  };
  // 4294967295 is the largest 32-bit value and is taken. One more must be refused, not wrapped
  // round to 0. The minus sign, the trailing letter and the leading space check that the whole
  // text has to be digits, which a lenient conversion in the manner of strtoul would not insist
  // on.
  const Case cases[] = {
      {nullptr, std::nullopt, false},     {"", std::nullopt, false},
      {"0", 0u, false},                   {"4294967295", 4294967295u, false},
      {"4294967296", std::nullopt, true}, {"-1", std::nullopt, true},
      {"12x", std::nullopt, true},        {" 7", std::nullopt, true},
  };
  for (const Case& c : cases) {
    // The string starts out filled, so the rows without a complaint pass only if the function
    // empties it. A caller can then reuse one string and test whether it is empty.
    std::string complaint = "left from before";
    EXPECT_EQ(seedFromEnvironment(c.value, complaint), c.seed) << (c.value ? c.value : "unset");
    EXPECT_EQ(!complaint.empty(), c.complains) << complaint;
    if (c.complains) {
      // The complaint has to name the variable, since the user may have set it far from where the
      // program was started.
      EXPECT_NE(complaint.find("MARIVELLE_SEED"), std::string::npos);
    }
  }
}

// The usage is what a user of the command line reads: every switch, every option, every
// variable the program reads, the store's path, and the exit codes.
TEST(ProgramUsage, NamesEverySwitchOptionVariableAndFile) {
  const std::string usage = programUsage();
  // Options that take a value are listed with their placeholder, so the usage has to show that an
  // ID follows. A new switch or variable should be added here along with its text in the usage.
  const char* const everything[] = {"/c",
                                    "/s",
                                    "/t",
                                    "/p ID",
                                    "/a",
                                    "/h",
                                    "/?",
                                    "-h",
                                    "-?",
                                    "--window",
                                    "--desktop",
                                    "--root",
                                    "--window-id ID",
                                    "--help",
                                    "--version",
                                    "MARIVELLE_REGISTRY",
                                    "MARIVELLE_DEBUG",
                                    "MARIVELLE_SIMD",
                                    "MARIVELLE_SEED",
                                    "XSCREENSAVER_WINDOW",
                                    "DISPLAY",
                                    "WAYLAND_DISPLAY",
                                    "XDG_CONFIG_HOME",
                                    "marivelle/registry.db",
                                    "0x",
                                    "Exit status"};
  for (const char* named : everything) EXPECT_NE(usage.find(named), std::string::npos) << named;
  std::istringstream lines(usage);
  // The usage has to fit a terminal of 80 columns. The newline is not counted, because getline
  // drops it.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  // Searching backwards from position 0 can only match at the very start, so this asks whether the
  // text begins with the program's name and a space.
  EXPECT_EQ(programVersion().rfind("marivelle ", 0), 0u);
  // The version text brings its own line end, so whoever prints it must not add another.
  EXPECT_EQ(programVersion().back(), '\n');
}

}  // namespace
}  // namespace marivelle::app
