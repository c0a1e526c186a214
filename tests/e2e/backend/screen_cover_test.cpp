// The rules that decide from the server's facts whether anything of a window can be seen.
#include "platform/x11/screen_cover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marivelle::platform::x11 {
namespace {

// Given as x, y, width, height: columns 100 to 399 and rows 100 to 299. The right and bottom edges
// are exclusive, so a rectangle starting at x 400 or y 300 merely touches the window.
constexpr ScreenRect kWindow{100, 100, 300, 200};

struct CoverCase {
  std::string name;
  std::vector<ScreenRect> above;
  bool covered;
  friend void PrintTo(const CoverCase& c, std::ostream* os) { *os << c.name; }
};

class Cover : public ::testing::TestWithParam<CoverCase> {};

TEST_P(Cover, OnlyWhatLeavesNoPixelOverIsCovered) {
  EXPECT_EQ(coveredBy(kWindow, GetParam().above), GetParam().covered);
}

// The near misses leave a strip one pixel wide: the left half ends at 100 + 150 = 250, so a right
// half starting at 251 leaves column 250 open. The frame's hole is columns 200 to 299 and rows 150
// to 249; the piece that fills it spans 199 to 300 and 149 to 250. A width of 0 or a height of -1
// must count as covering nothing.
INSTANTIATE_TEST_SUITE_P(
    Windows, Cover,
    ::testing::Values(CoverCase{"nothing", {}, false},
                      CoverCase{"exactly", {kWindow}, true},
                      CoverCase{"larger", {{0, 0, 1000, 1000}}, true},
                      CoverCase{"one pixel short on the right", {{100, 100, 299, 200}}, false},
                      CoverCase{"one pixel short at the bottom", {{100, 100, 300, 199}}, false},
                      CoverCase{"halves side by side", {{100, 100, 150, 200}, {250, 100, 150, 200}}, true},
                      CoverCase{"halves with a gap", {{100, 100, 150, 200}, {251, 100, 149, 200}}, false},
                      CoverCase{"quarters overlapping", {{90, 90, 170, 120}, {240, 90, 170, 120}, {90, 200, 170, 110},
                                                         {240, 200, 170, 110}}, true},
                      CoverCase{"a frame with a hole", {{100, 100, 300, 50}, {100, 250, 300, 50}, {100, 150, 100, 100},
                                                        {300, 150, 100, 100}}, false},
                      CoverCase{"the hole filled last", {{100, 100, 300, 50}, {100, 250, 300, 50}, {100, 150, 100, 100},
                                                         {300, 150, 100, 100}, {199, 149, 102, 102}}, true},
                      CoverCase{"beside it", {{400, 100, 100, 200}, {100, 300, 300, 10}}, false},
                      CoverCase{"empty ones", {{100, 100, 0, 200}, {100, 100, 300, -1}}, false}),
    [](const ::testing::TestParamInfo<CoverCase>& info) {
      // googletest takes no spaces in these names, so "halves with a gap" becomes
      // halves_with_a_gap. Names must still differ after that.
      std::string name = info.param.name;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

TEST(Cover, GivesUpUncoveredRatherThanGuessWhenThePiecesGrowTooMany) {
  // A comb of thin windows cuts the window into many pieces before the last one covers all.
  std::vector<ScreenRect> above;
  // 150 strips stand on the even columns 100 to 398; the odd columns stay open until kWindow is
  // added last.
  for (int x = 100; x < 400; x += 2) above.push_back({x, 100, 1, 200});
  above.push_back(kWindow);
  EXPECT_TRUE(coveredBy(kWindow, above));
  // The same rectangles with a limit of 16 must come out uncovered, although the last one alone
  // covers the window.
  EXPECT_FALSE(coveredBy(kWindow, above, 16));
}

// Baseline in which the window is seen, lying wholly on the screen. Fields not set here keep their
// defaults, which "as_it_is" shows do not hide it.
VisibilityFacts plainFacts() {
  VisibilityFacts f;
  f.viewable = true;
  f.window = kWindow;
  f.screen = {0, 0, 1024, 768};
  return f;
}

struct FactsCase {
  std::string name;
  // A plain function pointer, so a case's lambda must capture nothing.
  void (*change)(VisibilityFacts&);
  bool seen;
  friend void PrintTo(const FactsCase& c, std::ostream* os) { *os << c.name; }
};

class Facts : public ::testing::TestWithParam<FactsCase> {};

TEST_P(Facts, DecideWhetherTheWindowIsSeen) {
  VisibilityFacts f = plainFacts();
  GetParam().change(f);
  EXPECT_EQ(seenWith(f), GetParam().seen);
}

INSTANTIATE_TEST_SUITE_P(
    Window, Facts,
    ::testing::Values(FactsCase{"as_it_is", [](VisibilityFacts&) {}, true},
                      FactsCase{"unmapped", [](VisibilityFacts& f) { f.viewable = false; }, false},
                      FactsCase{"minimised", [](VisibilityFacts& f) { f.minimised = true; }, false},
                      FactsCase{"screen_saver_on", [](VisibilityFacts& f) { f.screenSaverOn = true; }, false},
                      FactsCase{"display_asleep", [](VisibilityFacts& f) { f.displayAsleep = true; }, false},
                      FactsCase{"off_the_screen", [](VisibilityFacts& f) { f.window.x = 1024; }, false},
                      FactsCase{"partly_off_the_screen", [](VisibilityFacts& f) { f.window.x = 1000; }, true},
                      FactsCase{"covered_where_it_is_on_the_screen",
                                [](VisibilityFacts& f) {
                                  // 900 + 300 = 1200, so just columns 900 to 1023 are on the
                                  // screen. The cover spans 850 to 1023, which is enough: what
                                  // lies off the screen need not be covered.
                                  f.window.x = 900;
                                  f.opaqueAbove.push_back({850, 0, 174, 768});
                                },
                                false},
                      FactsCase{"covered", [](VisibilityFacts& f) { f.opaqueAbove.push_back(kWindow); }, false},
                      FactsCase{"partly_covered",
                                [](VisibilityFacts& f) { f.opaqueAbove.push_back({100, 100, 300, 199}); }, true}),
    [](const ::testing::TestParamInfo<FactsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace marivelle::platform::x11
