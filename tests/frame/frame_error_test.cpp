/*
 * Checks how a status code becomes the message shown to the user: which string number it gets,
 * which text that is, and how the text is fitted into the caller's buffer. Codes without a text of
 * their own share the general message 2100.
 */
#include "frame/frame_error.h"

#include <gtest/gtest.h>

#include <string>

namespace marivelle::frame {
namespace {

TEST(ErrorText, GivesEachCodeItsStringTableText) {
  struct Case {
    Status code;
    int id;
    const char* text;
  };
  // The general text also goes to DeviceResourcesFailed, to an unknown code and to 0, which is no
  // error at all.
  const Case cases[] = {
      {status(FrameError::NoDirect3D), 2101,
       "The drawing layer could not be initialized.  Please check that the display is running, "
       "and install Qt's platform plugins (the package qt6-qpa-plugins; qt6-wayland for Wayland)."},
      {status(FrameError::NoCompatibleDevice), 2104,
       "Could not find any screen to draw on.  Please check that the display shows a screen with "
       "a color depth of 24 or 32 bits."},
      {status(FrameError::NoHardwareDevice), 2105,
       "No screen was found that can show the program's window."},
      {status(FrameError::DeviceResourcesFailed), 2100,
       "There was an unspecified problem with this screen saver."},
      {status(FrameError::CreateDeviceFailed), 2103,
       "Could not create the drawing device of the window."},
      {status(FrameError::NoPreview), 2112, "No preview available"},
      {gfx::kFail, 2100, "There was an unspecified problem with this screen saver."},
      {gfx::kOutOfMemory, 2110, "Not enough memory."},
      {gfx::kOutOfVideoMemory, 2111, "Not enough memory for the images of the screen."},
      {gfx::kDeviceLost, 2100, "There was an unspecified problem with this screen saver."},
      {static_cast<Status>(0x82000002u), 2100,
       "There was an unspecified problem with this screen saver."},
      {0, 2100, "There was an unspecified problem with this screen saver."},
  };
  for (const Case& c : cases) {
    char buffer[512];
    const bool own = errorTextFor(c.code, buffer, sizeof buffer);
    EXPECT_EQ(errorStringId(c.code), c.id) << std::hex << c.code;
    EXPECT_STREQ(buffer, c.text) << std::hex << c.code;
    // The return value tells whether the code has a text of its own. It is false for 2100, though
    // the buffer is filled then too.
    EXPECT_EQ(own, c.id != 2100) << std::hex << c.code;
  }
  // The frame's own codes are negative, so a test of the sign recognises them as failures.
  EXPECT_LT(status(FrameError::NoDirect3D), 0);
}

TEST(ErrorText, CutsTheTextToTheCapacityWithItsTerminator) {
  char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  EXPECT_TRUE(errorTextFor(status(FrameError::NoPreview), buffer, 8));
  // Capacity 8 leaves seven characters and the terminator. A text that was cut still returns true.
  EXPECT_STREQ(buffer, "No prev");

  char one[1] = {'x'};
  errorTextFor(gfx::kFail, one, 1);
  EXPECT_EQ(one[0], '\0');

  char untouched[2] = {'x', 'y'};
  // With capacity 0 not even the terminator may be written, so the buffer keeps its x.
  errorTextFor(gfx::kFail, untouched, 0);
  EXPECT_EQ(untouched[0], 'x');
  // 2099 and 2113 lie just outside the numbers used above, 2100 to 2112; a number without a string
  // gives an empty text.
  EXPECT_TRUE(errorString(2099).empty());
  EXPECT_TRUE(errorString(2113).empty());
}

}  // namespace
}  // namespace marivelle::frame
