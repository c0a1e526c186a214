// The program's three buttons: which messages they consume, when a click completes, how they
// fade and when they are drawn.

#include "ui/button.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/ui/buttons_fixture.h"

namespace marivelle::ui {
namespace {

using testing::blend;
using testing::Buttons;
using testing::Mouse;

// Tests that compare pixels through shown() must draw their frames over this same colour, since
// shown() blends against it.
constexpr std::uint32_t kBackground = 0x102030;

// A face pixel of the button (left of its caption) and its top-left corner pixel.
std::uint32_t facePixel(Buttons& b, const Button& button) {
  return b.scene.pixel(button.left + 5, button.top + 11);
}
std::uint32_t cornerPixel(Buttons& b, const Button& button) {
  return b.scene.pixel(button.left, button.top);
}
// The expected pixel for a button colour at a fade level: the level becomes an alpha, which is
// then blended over the background. Level 0.5 gives alpha 127 and 0.9 gives 229, the fraction
// being dropped.
std::uint32_t shown(std::uint32_t rgb, float level) {
  return blend(withAlpha(rgb, alphaForLevel(level)), kBackground);
}

TEST(ButtonClicks, PressOnExitAndReleaseOverOptionClicksNeitherAndPassesTheReleaseOn) {
  Buttons b;
  // The fixture puts the three buttons at the same height, so one y serves for both Exit and
  // Option.
  const int exitX = b.exit->left + 10, y = b.exit->top + 10;
  EXPECT_TRUE(b.offer(Mouse::Down, exitX, y)) << "the press is consumed by Exit";
  // An argument of 1 peeks at the pressed state and changes nothing, while 0 takes a completed
  // click and clears it.
  EXPECT_EQ(b.exit->pollClick(1), 1) << "Exit is pressed";
  EXPECT_FALSE(b.offer(Mouse::Move, b.option->left + 10, y)) << "movement is never consumed";
  EXPECT_FALSE(b.offer(Mouse::Up, b.option->left + 10, y)) << "the release goes on to the window";
  EXPECT_EQ(b.clicks, (std::array<int, 3>{0, 0, 0}));
  for (Button* button : b.all()) {
    EXPECT_EQ(button->pollClick(1), 0) << "nothing stays pressed";
    EXPECT_EQ(button->pollClick(0), 0) << "and nothing clicked";
  }
}

TEST(ButtonClicks, OutAndBackInBeforeTheReleaseClicksOnce) {
  Buttons b;
  Button& exit = *b.exit;
  const int inX = exit.left + 10, inY = exit.top + 10;
  // A raised button has its light colour in the top-left corner and a sunken one its dark colour.
  // The frames below last zero seconds, so the level stays at 0.5 even while the pointer is
  // inside.
  const std::uint32_t raised = shown(kButtonLight, 0.5f);
  const std::uint32_t sunken = shown(kButtonDark, 0.5f);
  // If the two colours blended to the same value, the corner checks below could not tell the
  // states apart.
  ASSERT_NE(raised, sunken);

  b.offer(Mouse::Move, inX, inY);
  ASSERT_TRUE(b.offer(Mouse::Down, inX, inY));
  b.frame(0, kBackground);
  EXPECT_EQ(cornerPixel(b, exit), sunken) << "pressed with the pointer inside";
  b.offer(Mouse::Move, inX, exit.top - 5);
  b.frame(0, kBackground);
  EXPECT_EQ(cornerPixel(b, exit), raised) << "still pressed, but the pointer is outside";
  b.offer(Mouse::Move, inX, inY);
  b.frame(0, kBackground);
  EXPECT_EQ(cornerPixel(b, exit), sunken) << "back inside";
  EXPECT_TRUE(b.offer(Mouse::Up, inX, inY)) << "a release completing a click is consumed";
  // The counters are ordered Option, Desktop Mode, Exit. The fixture's offer() already took the
  // click when Exit consumed the release, which is why polling again yields 0.
  EXPECT_EQ(b.clicks, (std::array<int, 3>{0, 0, 1}));
  EXPECT_EQ(exit.pollClick(0), 0) << "the click was taken once";
  b.frame(0, kBackground);
  EXPECT_EQ(cornerPixel(b, exit), raised);
}

TEST(ButtonClicks, PeekingLeavesTheClickAndTakingClearsIt) {
  Buttons b;
  Button& option = *b.option;
  const int x = option.left + 1, y = option.top + 1;
  // The handlers are called directly because offer() would take the click itself before it could
  // be peeked at.
  EXPECT_EQ(option.onButtonDown(x, y), 1);
  EXPECT_EQ(option.pollClick(1), 1);
  EXPECT_EQ(option.pollClick(0), 0) << "no click before the release";
  EXPECT_EQ(option.onButtonUp(x, y), 1);
  EXPECT_EQ(option.pollClick(1), 0) << "no longer pressed";
  EXPECT_EQ(option.pollClick(0), 1);
  EXPECT_EQ(option.pollClick(0), 0);
  EXPECT_EQ(option.onButtonUp(x, y), 0) << "a release without a press";
}

TEST(ButtonClicks, CountTheRightAndBottomEdgesAsInside) {
  Buttons b;
  const Button& exit = *b.exit;
  const int l = exit.left, t = exit.top;
  struct Case {
    int x, y;
    bool inside;
  };
  // Both far edges belong to the button, so a width of 120 covers 121 columns. On the 400-pixel
  // screen Exit spans x 275 to 395 and Desktop Mode ends at 270. The miss at 274 therefore falls
  // in the gap between them and no neighbour consumes it.
  const Case cases[] = {
      {l, t, true},           {l + 120, t, true},       {l, t + 22, true}, {l + 120, t + 22, true},
      {l + 60, t + 11, true}, {l - 1, t, false},        {l, t - 1, false}, {l + 121, t, false},
      {l, t + 23, false},     {l + 121, t + 23, false},
  };
  for (const Case& c : cases) {
    // A new set of buttons for each case keeps a press or click from carrying over. It has the
    // default size, so positions worked out from the outer set still apply.
    Buttons fresh;
    EXPECT_EQ(fresh.offer(Mouse::Down, c.x, c.y), c.inside) << c.x - l << ", " << c.y - t;
    EXPECT_EQ(fresh.exit->pressed, c.inside ? 1 : 0);
    fresh.offer(Mouse::Up, c.x, c.y);
    EXPECT_EQ(fresh.clicks[2], c.inside ? 1 : 0) << c.x - l << ", " << c.y - t;
  }
}

TEST(ButtonFade, ARestingPointerKeepsTheButtonAtItsBrightest) {
  Buttons b;
  Button& mode = *b.desktopMode;
  // Movement is not consumed, so this message reaches all three buttons and restarts their show
  // time, but only Desktop Mode has the pointer inside.
  b.offer(Mouse::Move, mode.left + 30, mode.top + 5);
  for (int i = 0; i < 50; ++i) b.frame(0.1f, kBackground);
  EXPECT_FALSE(mode.active) << "the pointer has not moved for five seconds";
  EXPECT_EQ(mode.remainingShowTime(), 0.0f);
  // An exact comparison works because the level is held at its maximum instead of being left
  // wherever the summed steps end.
  EXPECT_EQ(mode.level, 0.9f);
  EXPECT_EQ(facePixel(b, mode), shown(kButtonFace, 0.9f)) << "still drawn, at alpha 229";
  EXPECT_EQ(facePixel(b, *b.option), kBackground) << "the others have vanished";
  EXPECT_EQ(b.option->level, 0.5f);
}

TEST(ButtonFade, LeavingLetsTheLevelFallToHalfIn04SecondsAndTheButtonVanishAfterTwo) {
  Buttons b;
  Button& mode = *b.desktopMode;
  b.offer(Mouse::Move, mode.left + 30, mode.top + 5);
  for (int i = 0; i < 50; ++i) b.frame(0.1f, kBackground);
  ASSERT_EQ(mode.level, 0.9f);

  b.offer(Mouse::Move, 5, 5);  // off every button: all of them show again
  b.frame(0.1f, kBackground);
  b.frame(0.1f, kBackground);
  b.frame(0.1f, kBackground);
  // The level falls by 1.0 per second, so three 0.1-second frames take it from 0.9 to 0.6. The
  // tolerance absorbs the rounding of the repeated subtraction.
  EXPECT_NEAR(mode.level, 0.6f, 1e-5f);
  // The expected colour uses the actual level because 0.6 * 255 is exactly 153, where a tiny
  // rounding error would drop the alpha to 152.
  EXPECT_EQ(facePixel(b, mode), shown(kButtonFace, mode.level));
  b.frame(0.1f, kBackground);
  EXPECT_NEAR(mode.level, 0.5f, 1e-5f) << "0.4 seconds after leaving";
  EXPECT_EQ(alphaForLevel(mode.level), 127u);
  for (int i = 0; i < 6; ++i) b.frame(0.1f, kBackground);
  EXPECT_EQ(mode.level, 0.5f) << "never below the minimum";

  // Four frames, then six, then these nine make nineteen since the pointer left.
  for (int i = 0; i < 9; ++i) b.frame(0.1f, kBackground);  // 1.9 seconds after the movement
  EXPECT_GT(b.option->remainingShowTime(), 0.0f);
  for (Button* button : b.all()) EXPECT_EQ(facePixel(b, *button), shown(kButtonFace, 0.5f));
  // These two frames bring the total to 2.1 seconds, so rounding in the 0.1f steps cannot leave a
  // sliver of the two-second show time.
  b.frame(0.1f, kBackground);
  b.frame(0.1f, kBackground);
  EXPECT_EQ(b.option->remainingShowTime(), 0.0f);
  for (Button* button : b.all()) {
    EXPECT_FALSE(button->active);
    EXPECT_EQ(facePixel(b, *button), kBackground) << "gone two seconds after the last movement";
  }
}

TEST(ButtonFade, ANewButtonShowsForTwoSecondsAtHalfLevel) {
  Buttons b;
  EXPECT_EQ(b.option->remainingShowTime(), 2.0f);
  b.frame(1.0f, kBackground);
  EXPECT_EQ(b.option->remainingShowTime(), 1.0f);
  for (Button* button : b.all()) EXPECT_EQ(facePixel(b, *button), shown(kButtonFace, 0.5f));
  // The time is deducted before the button decides whether to draw, so the frame that uses up the
  // last second already shows bare background.
  b.frame(1.0f, kBackground);
  EXPECT_EQ(b.option->remainingShowTime(), 0.0f);
  for (Button* button : b.all()) EXPECT_EQ(facePixel(b, *button), kBackground);
  // The same position again is no movement; another one is.
  b.offer(Mouse::Move, 0, 0);
  // A new button remembers its pointer position as (0, 0), so even the first move message to that
  // point does not wake it.
  EXPECT_EQ(b.option->remainingShowTime(), 0.0f);
  b.offer(Mouse::Move, 1, 0);
  EXPECT_EQ(b.option->remainingShowTime(), 2.0f);
  EXPECT_TRUE(b.exit->active);
}

TEST(ButtonFade, TurnsTheLevelIntoTheAlphaOfItsThreeColours) {
  struct Case {
    float level;
    std::uint32_t alpha;
  };
  // The product with 255 is truncated: 127.5 becomes 127 and 229.5 becomes 229. Levels outside 0
  // to 1 are clamped, and NaN must give 0 because converting it to an integer is undefined.
  const Case cases[] = {{0.5f, 127},
                        {0.9f, 229},
                        {0.0f, 0},
                        {1.0f, 255},
                        {-0.5f, 0},
                        {3.0f, 255},
                        {std::numeric_limits<float>::quiet_NaN(), 0}};
  Buttons b;
  for (const Case& c : cases) {
    b.exit->setLevel(c.level);
    EXPECT_EQ(b.exit->colour, withAlpha(kButtonFace, c.alpha)) << c.level;
    EXPECT_EQ(b.exit->lightColour, withAlpha(kButtonLight, c.alpha)) << c.level;
    EXPECT_EQ(b.exit->darkColour, withAlpha(kButtonDark, c.alpha)) << c.level;
    EXPECT_EQ(b.exit->caption->colour, kButtonTextColour) << "the caption stays opaque";
  }
}

TEST(ButtonCaption, IsCentredByItsMeasuredSize) {
  struct Case {
    std::string text;
    int left, top;
  };
  // The fixed font: 'M' advances 6 pixels, 'i' 5, every line is 8 high. A caption wider
  // than the button goes left of it by half the excess, truncated toward zero.
  const Case cases[] = {
      {"Desktop Mode", (120 - gfx::FixedFont(1, false).measure("Desktop Mode").width) / 2, 7},
      {std::string(20, 'M'), 0, 7},
      {std::string(20, 'M') + "i", -2, 7},
  };
  Buttons b;
  for (const Case& c : cases) {
    Button button(*b.painter, b.w - 250, b.h - 30, 120, 22, c.text);
    ASSERT_NE(button.caption, nullptr);
    const Label& label = *button.caption;
    EXPECT_EQ(label.left, c.left) << c.text;
    EXPECT_EQ(label.top, c.top) << c.text;
    EXPECT_EQ(label.right - label.left, b.painter->textWidth(c.text));
    EXPECT_EQ(label.bottom - label.top, 8);
    EXPECT_EQ(label.parent, &button);
    EXPECT_EQ(label.absoluteRect().left, button.left + c.left);
    EXPECT_EQ(label.absoluteRect().top, button.top + c.top);
  }
  EXPECT_EQ(b.desktopMode->caption->text, "Desktop Mode");
  b.desktopMode->setText("Window Mode");
  EXPECT_EQ(b.desktopMode->caption->text, "Window Mode");
  Button bare(*b.painter, 0, 0, 10, 10, std::nullopt);
  EXPECT_EQ(bare.caption, nullptr);
  bare.setText("ignored");
}

TEST(ButtonCaption, LiesOverTheFace) {
  Buttons b;
  b.frame(0, kBackground);
  const Button& exit = *b.exit;
  const Label& caption = *exit.caption;
  const testing::GreyImage drawing = testing::fixedFontDrawing("Exit");
  const Rect r = caption.absoluteRect();
  int inked = 0;
  for (int y = 0; y < drawing.height; ++y)
    for (int x = 0; x < drawing.width; ++x) {
      // Where the reference drawing has full coverage the opaque black caption replaces the face.
      // Elsewhere in the caption's rectangle the half-level face must show through, so the text
      // brings no background of its own.
      const std::uint32_t expected = drawing.at(x, y) == 255 ? 0x000000 : shown(kButtonFace, 0.5f);
      EXPECT_EQ(b.scene.pixel(r.left + x, r.top + y), expected) << x << ", " << y;
      inked += drawing.at(x, y) == 255;
    }
  // Guards against an empty reference drawing, with which the loop would pass without comparing
  // any ink.
  EXPECT_GT(inked, 20);
}

}  // namespace
}  // namespace marivelle::ui
