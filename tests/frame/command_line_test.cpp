#include "frame/command_line.h"

#include <gtest/gtest.h>

namespace marivelle::frame {
namespace {

struct Case {
  const char* text;
  RunMode mode;
  platform::WindowHandle parent;
};

TEST(ParseCommandLine, ChoosesTheRunModeAndParentWindow) {
  const Case cases[] = {
      {"marivelle", RunMode::Configure, 0},
      {"marivelle ", RunMode::Configure, 0},
      {"marivelle /c", RunMode::Configure, 0},
      {"marivelle -C:1234", RunMode::Configure, 1234},
      {"marivelle /p 5678", RunMode::Preview, 5678},
      {"marivelle /P5678", RunMode::Preview, 5678},
      {"marivelle /p", RunMode::Preview, 0},
      {"marivelle /t", RunMode::Test, 0},
      {"marivelle /s", RunMode::Test, 0},
      {"marivelle /S 77", RunMode::Test, 0},  // only a, c and p take a window
      {"marivelle /x", RunMode::Test, 0},
      {"marivelle /", RunMode::Test, 0},
      {"marivelle -", RunMode::Test, 0},
      {"marivelle /a 99", RunMode::ChangePassword, 99},
      {"marivelle /A", RunMode::ChangePassword, 0},
      // Only the first switch counts, and the number is the first one after its letter.
      {"marivelle /c /p 5", RunMode::Configure, 5},
      {"marivelle junk /p x12y34", RunMode::Preview, 12},
      // A quoted program path is skipped as a whole, blanks, slashes and dashes included.
      {"\"C:\\Program Files\\Marivelle\\marivelle.scr\" /p 42", RunMode::Preview, 42},
      {"\"/opt/my apps/marivelle-1/run\" /s", RunMode::Test, 0},
      {"\"/opt/my apps/marivelle-1/run\"", RunMode::Configure, 0},
      {"\"/opt/never closed /p 3", RunMode::Configure, 0},
      // Without quotes the program name ends at its first blank: the rest of the path is
      // read as arguments, and its first slash chooses.
      {"/usr/bin/marivelle /p 7", RunMode::Preview, 7},
      {"/opt/my apps/marivelle /c", RunMode::Test, 0},
      {"C:\\My Programs\\marivelle.scr /c", RunMode::Configure, 0},
      // A window number no handle can hold names no window.
      {"marivelle /p 99999999999999999999999999", RunMode::Preview, 0},
      {"marivelle /p 0x10000000000000000", RunMode::Preview, 0},
      // Hexadecimal, as xwininfo and xdotool print window ids; a "0x" without hex digits
      // after it is the decimal 0 it starts with.
      {"marivelle /p 0x200001", RunMode::Preview, 0x200001},
      {"marivelle /p 0X1a0000F", RunMode::Preview, 0x1A0000F},
      {"marivelle -C:0x2a", RunMode::Configure, 42},
      {"marivelle /p 0xg1", RunMode::Preview, 0},
      {"marivelle /p x0x10", RunMode::Preview, 16},
      {"marivelle /p 012", RunMode::Preview, 12},
      {"", RunMode::Configure, 0},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.text);
    EXPECT_EQ(parsed.runMode, c.mode) << c.text;
    EXPECT_EQ(parsed.parentWindow, c.parent) << c.text;
  }
}

TEST(ParseWindowId, TakesAWholeDecimalOrHexadecimalIdAndNothingElse) {
  struct IdCase {
    const char* text;
    std::optional<platform::WindowHandle> id;
  };
  const IdCase cases[] = {
      {"2097153", 2097153},
      {"0x200001", 0x200001},
      {"0X1A0000f", 0x1A0000F},
      {"536870911", 0x1FFFFFFF},  // the largest X resource id
      {"0x1fffffff", 0x1FFFFFFF},
      {"536870912", std::nullopt},
      {"0x20000000", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"0x10000000000000001", std::nullopt},
      {"0", std::nullopt},
      {"0x0", std::nullopt},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"12 ", std::nullopt},
      {" 12", std::nullopt},
      {"+12", std::nullopt},
      {"-12", std::nullopt},
      {"12abc", std::nullopt},
      {"0x12g", std::nullopt},
      {"root", std::nullopt},
  };
  for (const IdCase& c : cases) EXPECT_EQ(parseWindowId(c.text), c.id) << '"' << c.text << '"';
}

TEST(JoinCommandLine, QuotesAProgramPathWithBlanksSoTheGrammarSkipsIt) {
  struct JoinCase {
    std::vector<const char*> argv;
    const char* joined;
    RunMode mode;
    platform::WindowHandle parent;
  };
  const JoinCase cases[] = {
      {{"/opt/my apps/marivelle", "/p", "12"},
       "\"/opt/my apps/marivelle\" /p 12",
       RunMode::Preview,
       12},
      {{"/usr/bin/marivelle", "-s"}, "/usr/bin/marivelle -s", RunMode::Test, 0},
      {{"marivelle"}, "marivelle", RunMode::Configure, 0},
      {{"/a b/-x"}, "\"/a b/-x\"", RunMode::Configure, 0},
  };
  for (const JoinCase& c : cases) {
    const std::string joined = joinCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(joined, c.joined);
    EXPECT_EQ(ParseCommandLine(joined), (CommandLine{c.mode, c.parent})) << joined;
  }
  EXPECT_EQ(joinCommandLine(0, nullptr), "");
}

}  // namespace
}  // namespace marivelle::frame
