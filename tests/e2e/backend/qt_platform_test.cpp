#include "platform/qt/qt_platform.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace marivelle::platform {
namespace {

struct EnvironmentCase {
  const char* what;
  std::map<std::string, std::string> variables;
  std::string reason;  // a prefix of it; empty: a platform can be tried
  friend void PrintTo(const EnvironmentCase& c, std::ostream* os) { *os << c.what; }
};

class MissingDisplay : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(MissingDisplay, IsToldInOneLineBeforeQtCouldAbort) {
  const auto& vars = GetParam().variables;
  const std::string reason = missingDisplayReason([&](const char* name) -> const char* {
    const auto it = vars.find(name);
    return it != vars.end() ? it->second.c_str() : nullptr;
  });
  if (GetParam().reason.empty()) {
    EXPECT_EQ(reason, "");
  } else {
    EXPECT_EQ(reason.rfind(GetParam().reason, 0), 0u) << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos);
  }
}

const std::string kNoDisplay = "marivelle: no display found (DISPLAY is not set); try: xvfb-run -a ./run";

INSTANTIATE_TEST_SUITE_P(
    Environments, MissingDisplay,
    ::testing::Values(EnvironmentCase{"nothing_set", {}, kNoDisplay},
                      EnvironmentCase{"all_empty", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}},
                                      kNoDisplay},
                      EnvironmentCase{"a_platform_named", {{"QT_QPA_PLATFORM", "offscreen"}}, ""},
                      EnvironmentCase{"wayland_only", {{"WAYLAND_DISPLAY", "wayland-0"}}, ""},
                      EnvironmentCase{"x_server_not_there", {{"DISPLAY", ":987654"}},
                                      "marivelle: cannot open display :987654"},
                      EnvironmentCase{"x_named_and_not_there", {{"DISPLAY", ":987654"}, {"QT_QPA_PLATFORM", "xcb"}},
                                      "marivelle: cannot open display :987654"},
                      EnvironmentCase{"display_name_with_control_characters", {{"DISPLAY", "\x1b[2J:987654"}},
                                      "marivelle: cannot open display ?[2J:987654"}),
    [](const ::testing::TestParamInfo<EnvironmentCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace marivelle::platform
