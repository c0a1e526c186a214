/*
 * Checks the translation of Qt key and mouse events into the program's window messages. Key events
 * are built by hand and passed to a function that returns a list of messages, a key message first
 * and then one message for each character. Mouse input goes in as plain values and comes back as
 * one message with the position packed into lParam and the held buttons and modifiers as flags in
 * wParam. No window is needed: the handle is just a number that has to come out unchanged.
 */
#include "platform/qt/qt_events.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

namespace marivelle::platform {
namespace {

constexpr WindowHandle kWindow = 5;

// One key press and what it must turn into. A key may have a code without characters, such as an
// arrow, or characters without a code, such as the accented letter.
struct KeyCase {
  const char* what;
  int key;
  Qt::KeyboardModifiers modifiers;
  const char16_t* text;
  std::uintptr_t virtualKey;  // 0: no kWmKeyDown
  std::vector<std::uintptr_t> characters;
  friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }
};

class KeyPress : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyPress, BecomesKeyDownAndCharacters) {
  const KeyCase& c = GetParam();
  const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString::fromUtf16(c.text));
  std::vector<Message> expected;
  // The key message comes before its characters, and on a first press each carries 1 in lParam, a
  // repeat count of one.
  if (c.virtualKey != 0) expected.push_back({kWindow, kWmKeyDown, c.virtualKey, 1});
  for (std::uintptr_t ch : c.characters) expected.push_back({kWindow, kWmChar, ch, 1});

  const std::vector<Message> got = keyMessages(kWindow, event, true);
  // Fatal, because the loop below indexes both lists by the same counter.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].window, kWindow);
    EXPECT_EQ(got[i].message, expected[i].message) << i;
    EXPECT_EQ(got[i].wParam, expected[i].wParam) << i;
    EXPECT_EQ(got[i].lParam, 1) << i;
  }
}

// Escape brings text from Qt, yet must give no character message. Shift changes only the
// character, not the key code: p and P are both 0x50. The keypad modifier changes only the code: 5
// is 0x35 on the main row and 0x65 on the keypad, with the same character.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyPress,
    ::testing::Values(KeyCase{"escape_without_character", Qt::Key_Escape, Qt::NoModifier, u"\x1b", kVkEscape, {}},
                      KeyCase{"f1", Qt::Key_F1, Qt::NoModifier, u"", kVkF1, {}},
                      KeyCase{"f12", Qt::Key_F12, Qt::NoModifier, u"", 0x7B, {}},
                      KeyCase{"lower_p", Qt::Key_P, Qt::NoModifier, u"p", 0x50, {'p'}},
                      KeyCase{"upper_p", Qt::Key_P, Qt::ShiftModifier, u"P", 0x50, {'P'}},
                      KeyCase{"digit", Qt::Key_5, Qt::NoModifier, u"5", 0x35, {'5'}},
                      KeyCase{"keypad_digit", Qt::Key_5, Qt::KeypadModifier, u"5", 0x65, {'5'}},
                      KeyCase{"space", Qt::Key_Space, Qt::NoModifier, u" ", 0x20, {' '}},
                      KeyCase{"arrow", Qt::Key_Left, Qt::NoModifier, u"", 0x25, {}},
                      KeyCase{"letter_without_key_code", Qt::Key_Eacute, Qt::NoModifier, u"\u00e9", 0, {0xE9}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.what); });

TEST(KeyRelease, IsKeyUpWithTheTransitionBitsAndNoCharacter) {
  const QKeyEvent event(QEvent::KeyRelease, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"));
  const std::vector<Message> got = keyMessages(kWindow, event, false);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, kWmKeyUp);
  EXPECT_EQ(got[0].wParam, 0x50u);
  // 0xC0000001 is bit 31, the key going up, bit 30, the key having been down, and a repeat count
  // of 1. The cast to 32 unsigned bits keeps sign extension out of the comparison.
  EXPECT_EQ(static_cast<std::uint32_t>(got[0].lParam), 0xC0000001u);
}

TEST(KeyPress, AutoRepeatSaysTheKeyWasDownAlready) {
  const QKeyEvent event(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"), true);
  const std::vector<Message> got = keyMessages(kWindow, event, true);
  ASSERT_EQ(got.size(), 2u);
  // Bit 30 says the key was already down. Bit 31 stays clear because this is still a press.
  EXPECT_EQ(static_cast<std::uint32_t>(got[0].lParam), 0x40000001u);
}

TEST(KeyPress, ALongCommittedTextIsCut) {
  // A single event can carry any amount of text, as input methods do. Here 1000 characters may
  // yield at most 16 messages.
  const QKeyEvent event(QEvent::KeyPress, 0, Qt::NoModifier, QString(1000, QChar('x')));
  EXPECT_LE(keyMessages(kWindow, event, true).size(), 16u);
}

struct MouseCase {
  const char* what;
  QPointF position;
  double ratio;
  int x, y;
  friend void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.what; }
};

class MousePosition : public ::testing::TestWithParam<MouseCase> {};

TEST_P(MousePosition, ArrivesInDevicePixels) {
  const MouseCase& c = GetParam();
  // Logical coordinates are multiplied by the screen's ratio before they become whole pixels: 10.6
  // and 20.2 at ratio 2 are 21.2 and 40.4, giving 21 and 40. Each coordinate is a signed 16-bit
  // value, so a point left of the window stays negative, and 1e9 stops at 32767 instead of
  // wrapping round.
  const Message m = mouseMessage(kWindow, kWmMouseMove, c.position, c.ratio, Qt::NoButton, Qt::NoModifier);
  EXPECT_EQ(pointParamX(m.lParam), c.x);
  EXPECT_EQ(pointParamY(m.lParam), c.y);
}

INSTANTIATE_TEST_SUITE_P(Positions, MousePosition,
                         ::testing::Values(MouseCase{"plain", {10, 20}, 1.0, 10, 20},
                                           MouseCase{"scaled_screen", {10.6, 20.2}, 2.0, 21, 40},
                                           MouseCase{"left_of_the_window", {-5, -3}, 1.0, -5, -3},
                                           MouseCase{"far_off", {1e9, -1e9}, 1.0, 32767, -32768}),
                         [](const ::testing::TestParamInfo<MouseCase>& info) { return std::string(info.param.what); });

TEST(MouseButtons, AreReportedAsKeyStateFlags) {
  const Message m = mouseMessage(kWindow, kWmLButtonDown, {1, 1}, 1.0, Qt::LeftButton | Qt::RightButton,
                                 Qt::ShiftModifier | Qt::ControlModifier);
  // Compared as a whole, so a flag too many fails as surely as a missing one.
  EXPECT_EQ(m.wParam, kMkLButton | kMkRButton | kMkShift | kMkControl);
  EXPECT_EQ(m.message, kWmLButtonDown);
}

}  // namespace
}  // namespace marivelle::platform
