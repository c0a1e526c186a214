/*
 * Checks the plain calculations that turn a list of screens into the display devices the program
 * sees, and the one that finds the logical rectangle to request for a window. Screens are made up
 * by the helpers screen and scaledScreen, so no real display or QApplication is consulted. The
 * single tests cover order, origin, limit and scale of the device list, while the parameterised
 * ones run tables of placements, colour depths and refresh rates. Each table also supplies
 * readable names for its cases.
 */
#include "platform/qt/qt_screens.h"

#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <sstream>
#include <string>

namespace marivelle::platform {
namespace {

// The parameters are not in the order of ScreenInfo's fields: primary comes before depth and hz
// here because tests set it more often. The scale is left at its default, and tests that need
// another set it afterwards.
ScreenInfo screen(const char* name, Rect geometry, bool primary = false, int depth = 24, double hz = 60) {
  return {name, geometry, depth, hz, primary};
}

TEST(DisplayDevices, PutThePrimaryFirstWithItsCornerAsTheOrigin) {
  const auto devices = displayDevicesFrom({screen("left", {0, 0, 1280, 1024}),
                                           screen("main", {1280, 0, 3200, 1080}, true),
                                           screen("above", {1280, -900, 2880, 0})});
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].name, "main");
  EXPECT_TRUE(devices[0].primary);
  EXPECT_EQ(devices[0].desktopRect, (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(devices[1].name, "left");
  EXPECT_FALSE(devices[1].primary);
  // The primary's corner, (1280, 0), is subtracted from each rectangle: the left screen's edges 0
  // and 1280 become -1280 and 0, and the upper screen's left edge 1280 becomes 0.
  EXPECT_EQ(devices[1].desktopRect, (Rect{-1280, 0, 0, 1024}));
  EXPECT_EQ(devices[2].desktopRect, (Rect{0, -900, 1600, 0}));
  for (const DisplayDevice& d : devices) {
    EXPECT_TRUE(d.attachedToDesktop);
    EXPECT_FALSE(d.mirroring);
  }
}

TEST(DisplayDevices, StopAtNine) {
  std::vector<ScreenInfo> many;
  // The primary is the eleventh of twelve, beyond the limit of nine, so it survives only if it is
  // moved to the front before the list is cut. Its left edge is 1000, which puts screen 0 at
  // -1000.
  for (int i = 0; i < 12; ++i) many.push_back(screen("s", {i * 100, 0, i * 100 + 100, 100}, i == 10));
  const auto devices = displayDevicesFrom(many);
  ASSERT_EQ(devices.size(), kMaxScreens);
  EXPECT_EQ(devices[0].desktopRect, (Rect{0, 0, 100, 100}));  // the primary, screen 10
  EXPECT_EQ(devices[1].desktopRect, (Rect{-1000, 0, -900, 100}));
}

TEST(DisplayDevices, NoScreensGiveAnEmptyList) { EXPECT_TRUE(displayDevicesFrom({}).empty()); }

TEST(DisplayDevices, CarryEachScreensScaleAndOneForNonsense) {
  std::vector<ScreenInfo> screens = {screen("main", {0, 0, 3840, 2160}, true),
                                     screen("side", {3840, 0, 5760, 1080}),
                                     screen("odd", {5760, 0, 6400, 480})};
  screens[0].scale = 2;
  screens[1].scale = 1.5;
  // NaN compares false with everything, so a check such as scale <= 0 alone would let it through.
  screens[2].scale = std::numeric_limits<double>::quiet_NaN();
  const auto devices = displayDevicesFrom(screens);
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].scale, 2.0);
  EXPECT_EQ(devices[1].scale, 1.5);
  EXPECT_EQ(devices[2].scale, 1.0);
}

// Qt keeps each screen's corner in device pixels and scales sizes by the ratio of the
// screen under a window's top-left corner: the logical rectangle to ask for lands the
// window exactly where the device pixels should be.
struct PlacementCase {
  const char* name;
  std::vector<ScreenInfo> screens;
  Rect native, logical;
  // GoogleTest finds this function through the argument's type and uses it to show the case's name
  // in place of the raw bytes.
  friend void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }
};
class LogicalPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(LogicalPlacement, LandsTheWindowOnItsDevicePixels) {
  // The last argument is the index of the window's own screen, which decides when the rectangle's
  // corner lies on no screen.
  EXPECT_EQ(logicalPlacement(GetParam().native, GetParam().screens, 0), GetParam().logical);
}

ScreenInfo scaledScreen(const char* name, Rect geometry, double scale, bool primary = false) {
  ScreenInfo s = screen(name, geometry, primary);
  s.scale = scale;
  return s;
}

// In the third case the corner (1480, 100) is 200 pixels into a screen that starts at 1280, so x
// is 1280 + 200 / 2 = 1380, and the size 400 by 200 halves to 200 by 100. In the fourth the
// corner's screen has scale 1, so nothing changes although the window also covers a screen at 2.
// In the last, screen 0 is used: y is 100 + (0 - 100) / 2 = 50, and the height 820 / 2 = 410 ends
// at 460.
INSTANTIATE_TEST_SUITE_P(
    Screens, LogicalPlacement,
    ::testing::Values(PlacementCase{"one screen at 1",
                                    {scaledScreen("a", {0, 0, 1024, 768}, 1, true)},
                                    {0, 0, 1024, 768},
                                    {0, 0, 1024, 768}},
                      PlacementCase{"two screens at 2, from the left one",
                                    {scaledScreen("a", {0, 0, 1280, 720}, 2, true),
                                     scaledScreen("b", {1280, 0, 2560, 720}, 2)},
                                    {0, 0, 2560, 720},
                                    {0, 0, 1280, 360}},
                      PlacementCase{"a corner on the right screen at 2",
                                    {scaledScreen("a", {0, 0, 1280, 720}, 2, true),
                                     scaledScreen("b", {1280, 0, 2560, 720}, 2)},
                                    {1480, 100, 1880, 300},
                                    {1380, 50, 1580, 150}},
                      PlacementCase{"a left screen at 1 beside a primary at 2",
                                    {scaledScreen("main", {1920, 0, 5760, 2160}, 2, true),
                                     scaledScreen("left", {0, 0, 1920, 1080}, 1)},
                                    {0, 0, 5760, 2160},
                                    {0, 0, 5760, 2160}},
                      PlacementCase{"a corner on no screen falls back to the window's",
                                    {scaledScreen("a", {0, 100, 1280, 820}, 2, true),
                                     scaledScreen("b", {1280, 0, 2560, 720}, 2)},
                                    {0, 0, 2560, 820},
                                    {0, 50, 1280, 460}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) {
      std::string name = info.param.name;
      // Test names may hold letters, digits and underscores, so "one screen at 1" becomes
      // one_screen_at_1. The cast is needed because isalnum is undefined for negative char values.
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

struct DepthCase {
  int depth, bitsPerPixel;
  friend void PrintTo(const DepthCase& c, std::ostream* os) { *os << "depth " << c.depth; }
};
class ColourDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(ColourDepth, CountsTwentyFourBitVisualsAsThirtyTwoBitColour) {
  // A depth of 24 counts as 32 and the other listed depths stay as they are. The rule is checked
  // both directly and through the device list, which has to apply it too.
  EXPECT_EQ(bitsPerPixelForDepth(GetParam().depth), GetParam().bitsPerPixel);
  const auto devices = displayDevicesFrom({screen("s", {0, 0, 640, 480}, true, GetParam().depth)});
  EXPECT_EQ(devices.at(0).bitsPerPixel, GetParam().bitsPerPixel);
}

INSTANTIATE_TEST_SUITE_P(Depths, ColourDepth,
                         ::testing::Values(DepthCase{24, 32}, DepthCase{32, 32}, DepthCase{30, 30},
                                           DepthCase{16, 16}, DepthCase{8, 8}),
                         [](const auto& info) {
                           return "Depth" + std::to_string(info.param.depth);
                         });

struct RefreshCase {
  double reported;
  int used;
  friend void PrintTo(const RefreshCase& c, std::ostream* os) { *os << c.reported << " Hz"; }
};
class RefreshRate : public ::testing::TestWithParam<RefreshCase> {};

TEST_P(RefreshRate, IsRoundedAndImplausibleRatesFallBackToSixty) {
  // 59.95 rounds to 60 and 144 stays. The others must be turned away before any conversion, since
  // converting NaN or 1e12 to an int is undefined.
  const auto devices = displayDevicesFrom({screen("s", {0, 0, 640, 480}, true, 24, GetParam().reported)});
  EXPECT_EQ(devices.at(0).refreshRate, GetParam().used);
}

// 59.95 as 59_95Hz, -1 as minus1Hz, 1e12 as 1e12Hz.
std::string rateName(const ::testing::TestParamInfo<RefreshCase>& info) {
  // The stream prints 1e12 as 1e+12, and the loop drops the plus sign. A minus is spelled out, so
  // that -1 and 1 could not end up with the same name.
  std::ostringstream printed;
  printed << info.param.reported;
  std::string name;
  for (char c : printed.str()) {
    if (c == '.') {
      name += '_';
    } else if (c == '-') {
      name += "minus";
    } else if (std::isalnum(static_cast<unsigned char>(c))) {
      name += c;
    }
  }
  return name + "Hz";
}

INSTANTIATE_TEST_SUITE_P(
    Rates, RefreshRate,
    ::testing::Values(RefreshCase{59.95, 60}, RefreshCase{144.0, 144}, RefreshCase{0.0, 60},
                      RefreshCase{-1.0, 60}, RefreshCase{1e12, 60},
                      RefreshCase{std::numeric_limits<double>::quiet_NaN(), 60}),
    rateName);

}  // namespace
}  // namespace marivelle::platform
