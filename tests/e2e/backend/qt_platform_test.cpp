/*
 * Checks how the program decides from environment variables whether a display can be used, and the
 * exact line it prints when one cannot. Each test passes its own small map of variables through a
 * lookup function, so the real environment is not read for them. One group covers the check made
 * before Qt starts, another the list of platforms Qt would try and the message built from it, and
 * the last the message for features that work only on X11. The messages must stay on one line even
 * when a variable contains control characters.
 */
#include "platform/qt/qt_platform.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace marivelle::platform {
namespace {

using Variables = std::map<std::string, std::string>;

// Stands in for getenv, with null for a variable that is not there. The map is held by reference
// and the result points into its strings, so the map must outlive every use. A temporary map lasts
// only to the end of the full expression that makes it.
GetEnvironment lookup(const Variables& vars) {
  return [&vars](const char* name) -> const char* {
    const auto it = vars.find(name);
    return it != vars.end() ? it->second.c_str() : nullptr;
  };
}

struct EnvironmentCase {
  const char* what;
  Variables variables;
  std::string reason;  // a prefix of it; empty: a platform can be tried
  friend void PrintTo(const EnvironmentCase& c, std::ostream* os) { *os << c.what; }
};

class MissingDisplay : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(MissingDisplay, IsToldInOneLineBeforeQtCouldAbort) {
  // The check is done while the object is constructed; afterwards it only gives its findings.
  const DisplayCheck check(lookup(GetParam().variables));
  const std::string& reason = check.reason();
  if (GetParam().reason.empty()) {
    EXPECT_EQ(reason, "");
  } else {
    // A search from the end that may start only at position 0 is a test for a prefix. The rest of
    // the line is left open here.
    EXPECT_EQ(reason.rfind(GetParam().reason, 0), 0u) << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos);
    EXPECT_FALSE(check.holdsConnection());
  }
}

// The line for a missing DISPLAY, shared by both tables below.
const std::string kNoDisplay = "marivelle: no display found (DISPLAY is not set); try: xvfb-run -a marivelle";

// An empty variable counts as one not set. A Wayland setting, a named platform other than X, or a
// list with something after X gives no reason, since Qt may still start there. Otherwise the X
// display is tried. Options do not hide the platform's name: "xcb:nomitshm" is still X. Control
// characters in a display name are shown as question marks, so an escape followed by "[2J" becomes
// "?[2J".
INSTANTIATE_TEST_SUITE_P(
    Environments, MissingDisplay,
    ::testing::Values(
        EnvironmentCase{"nothing_set", {}, kNoDisplay},
        EnvironmentCase{"all_empty", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}, kNoDisplay},
        EnvironmentCase{"x_named_without_display", {{"QT_QPA_PLATFORM", "xcb"}}, kNoDisplay},
        EnvironmentCase{"a_platform_named", {{"QT_QPA_PLATFORM", "offscreen"}}, ""},
        EnvironmentCase{"wayland_only", {{"WAYLAND_DISPLAY", "wayland-0"}}, ""},
        EnvironmentCase{"wayland_session_announced", {{"XDG_SESSION_TYPE", "wayland"}}, ""},
        EnvironmentCase{"x_server_not_there", {{"DISPLAY", ":987654"}}, "marivelle: cannot open display :987654"},
        EnvironmentCase{"x_named_and_not_there",
                        {{"DISPLAY", ":987654"}, {"QT_QPA_PLATFORM", "xcb"}},
                        "marivelle: cannot open display :987654"},
        EnvironmentCase{"x_with_options_and_not_there",
                        {{"DISPLAY", ":987654"}, {"QT_QPA_PLATFORM", "xcb:nomitshm"}},
                        "marivelle: cannot open display :987654"},
        // Qt may still start the platform after X.
        EnvironmentCase{
            "x_not_there_with_a_fallback", {{"DISPLAY", ":987654"}, {"QT_QPA_PLATFORM", "xcb;offscreen"}}, ""},
        EnvironmentCase{"display_name_with_control_characters",
                        {{"DISPLAY", "\x1b[2J:987654"}},
                        "marivelle: cannot open display ?[2J:987654"}),
    [](const ::testing::TestParamInfo<EnvironmentCase>& info) { return std::string(info.param.what); });

// What Qt tries and the line the user gets when none of it starts: the program prints the
// line in Qt's place, so each platform Qt went through has to be named by what it needed.
struct FailureCase {
  const char* what;
  Variables variables;
  std::vector<std::string> platforms;
  std::string line;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }
};

class PlatformFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PlatformFailure, NamesWhatQtTriedInOneLine) {
  // The list and the line are checked from the same variables, so a change in what is tried cannot
  // drift from what the user is told.
  EXPECT_EQ(platformsQtTries(lookup(GetParam().variables)), GetParam().platforms);
  EXPECT_EQ(platformFailureReason(lookup(GetParam().variables)), GetParam().line);
}

// Without QT_QPA_PLATFORM, a Wayland socket or session puts Wayland before X, even where the
// session type says x11; with no socket named, wayland-0 is reported. A named list is split at
// semicolons, loses its empty entries, the options after each colon and its repeats:
// ";wayland-egl:a=b;;xcb:nomitshm;xcb" leaves wayland-egl and xcb. The list keeps a plugin name as
// given, newline included; only the printed line replaces it with a question mark.
INSTANTIATE_TEST_SUITE_P(
    Environments, PlatformFailure,
    ::testing::Values(
        FailureCase{"x_display", {{"DISPLAY", ":5"}}, {"xcb"}, "marivelle: cannot open display :5"},
        FailureCase{"nothing_set", {}, {"xcb"}, kNoDisplay},
        FailureCase{"wayland_socket",
                    {{"WAYLAND_DISPLAY", "wayland-7"}},
                    {"wayland", "xcb"},
                    "marivelle: cannot connect to Wayland display wayland-7; no display found (DISPLAY is not set); "
                    "try: xvfb-run -a marivelle"},
        FailureCase{"wayland_and_x",
                    {{"WAYLAND_DISPLAY", "wayland-7"}, {"DISPLAY", ":5"}, {"XDG_SESSION_TYPE", "x11"}},
                    {"wayland", "xcb"},
                    "marivelle: cannot connect to Wayland display wayland-7; cannot open display :5"},
        FailureCase{"wayland_session_default_socket",
                    {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":5"}},
                    {"wayland", "xcb"},
                    "marivelle: cannot connect to Wayland display wayland-0; cannot open display :5"},
        FailureCase{"named_plugin",
                    {{"QT_QPA_PLATFORM", "nosuch"}, {"DISPLAY", ":5"}},
                    {"nosuch"},
                    "marivelle: the Qt platform \"nosuch\" cannot be started"},
        FailureCase{"named_list_with_options_and_repeats",
                    {{"QT_QPA_PLATFORM", ";wayland-egl:a=b;;xcb:nomitshm;xcb"}, {"DISPLAY", ":5"}},
                    {"wayland-egl", "xcb"},
                    "marivelle: cannot connect to Wayland display wayland-0; cannot open display :5"},
        FailureCase{
            "named_list_empty", {{"QT_QPA_PLATFORM", ";;"}}, {}, "marivelle: QT_QPA_PLATFORM names no Qt platform"},
        FailureCase{"plugin_name_with_control_characters",
                    {{"QT_QPA_PLATFORM", "no\nsuch"}},
                    {"no\nsuch"},
                    "marivelle: the Qt platform \"no?such\" cannot be started"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.what); });

// A session whose display is fine but whose Qt lacks the plugin for it is told so, with the
// package to install, rather than that the display cannot be reached.
TEST(PlatformFailureReason, NamesAPlatformPluginThatIsNotInstalled) {
  const Variables wayland{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":5"}};
  const auto missing = [](const char* absent) {
    return [absent](std::string_view name) { return name != absent; };
  };
  // The missing plugin changes only its own part of the line. X is installed here, so its part
  // still speaks of the display.
  EXPECT_EQ(platformFailureReason(lookup(wayland), missing("wayland")),
            "marivelle: Qt's Wayland platform is not installed (Debian: qt6-wayland); cannot open "
            "display :5");
  EXPECT_EQ(platformFailureReason(lookup({{"DISPLAY", ":5"}}), missing("xcb")),
            "marivelle: Qt's X11 platform is not installed (Debian: qt6-qpa-plugins)");
  // No platform is called "nothing", so here everything counts as installed and the usual line
  // comes back.
  EXPECT_EQ(platformFailureReason(lookup(wayland), missing("nothing")),
            "marivelle: cannot connect to Wayland display wayland-0; cannot open display :5");
  // Where this test runs, both are there (scripts/bootstrap installs them).
  EXPECT_TRUE(qtPlatformPluginInstalled("xcb"));
  EXPECT_TRUE(qtPlatformPluginInstalled("wayland"));
  // A made-up name shows that the real lookup can also answer no.
  EXPECT_FALSE(qtPlatformPluginInstalled("marivelle-none"));
}

// What works only on X11 says what it is and what was missing.
TEST(X11FailureReason, NamesWhatNeededX11AndWhatWasMissing) {
  // The feature's name goes into the line as given. The hint is optional: when there is one it
  // follows a semicolon, and when it is empty the line ends without one.
  struct Case {
    Variables variables;
    const char* what;
    const char* hint;
    std::string line;
  };
  // A Wayland display does not help a feature that needs X11, so DISPLAY is still what is reported
  // missing. An empty DISPLAY reads as not set, while a set one is named as a display that cannot
  // be opened. In the last case the escape and the bell each become one question mark.
  const Case cases[] = {
      {{}, "--root", "", "marivelle: --root needs X11, and DISPLAY is not set"},
      {{{"WAYLAND_DISPLAY", "wayland-0"}},
       "/p",
       "",
       "marivelle: /p needs X11, and DISPLAY is not set"},
      {{{"DISPLAY", ""}},
       "--window-id",
       "",
       "marivelle: --window-id needs X11, and DISPLAY is not set"},
      {{{"DISPLAY", ":5"}},
       "desktop mode",
       "choose window mode in the options: marivelle /c",
       "marivelle: desktop mode needs X11, and display :5 cannot be opened; choose window mode in "
       "the "
       "options: marivelle /c"},
      {{{"DISPLAY", "\x1b]0;x\a:5"}},
       "/p",
       "",
       "marivelle: /p needs X11, and display ?]0;x?:5 cannot be opened"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(x11FailureReason(lookup(c.variables), c.what, c.hint), c.line);
}

}  // namespace
}  // namespace marivelle::platform
