/*
 * Sets one environment variable to several values in turn and checks that debugOutput returns the
 * address of std::cerr for exactly "1" and null otherwise.
 */
#include "platform/debug_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace marivelle::platform {
namespace {

TEST(DebugOutput, OnlyMarivelleDebugOneAsksForDiagnostics) {
  struct Case {
    const char* value;  // null: unset
    bool wanted;
  };
  // The match is exact: even a trailing space turns diagnostics off.
  const Case cases[] = {{"1", true}, {"0", false}, {"yes", false}, {"", false}, {"1 ", false}, {nullptr, false}};
  for (const Case& c : cases) {
    if (c.value) {
      ::setenv("MARIVELLE_DEBUG", c.value, 1);
    } else {
      ::unsetenv("MARIVELLE_DEBUG");
    }
    EXPECT_EQ(debugOutput(), c.wanted ? &std::cerr : nullptr) << (c.value ? c.value : "(unset)");
  }
  ::unsetenv("MARIVELLE_DEBUG");
}

}  // namespace
}  // namespace marivelle::platform
