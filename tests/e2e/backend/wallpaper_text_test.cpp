// The text that names an X wallpaper comes back from the option store, which the user can
// edit: only what the backend writes is taken, and nothing else names a pixmap.
#include <gtest/gtest.h>

#include <string>

#include "platform/x11/root_background.h"

namespace marivelle::platform::x11 {
namespace {

TEST(WallpaperText, ReadsBackWhatItWrote) {
  const std::string text = wallpaperText(0x1a00001u, 1920, 1080, 24);
  EXPECT_EQ(text, "x11 root pixmap 0x1a00001 1920x1080x24");
  std::uint32_t id = 0;
  int w = 0, h = 0, d = 0;
  ASSERT_TRUE(parseWallpaperText(text, &id, &w, &h, &d));
  EXPECT_EQ(id, 0x1a00001u);
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1080);
  EXPECT_EQ(d, 24);
}

TEST(WallpaperText, RefusesEverythingElse) {
  const char* bad[] = {
      "",
      "/home/user/pebbles.png",
      "x11 root pixmap 0x 1920x1080x24",
      "x11 root pixmap 0x0 1920x1080x24",
      "x11 root pixmap 0x1a00001",
      "x11 root pixmap 0x1a00001 1920x1080",
      "x11 root pixmap 0x1a00001 1920x1080x24 ",
      "x11 root pixmap 0x1a00001 1920x1080x24x1",
      "x11 root pixmap 0x1a00001 -1920x1080x24",
      "x11 root pixmap 0x1a00001 0x1080x24",
      "x11 root pixmap 0x1a00001 40000x1080x24",
      "x11 root pixmap 0x1a00001 1920x1080x33",
      "x11 root pixmap 0x1a000011a00001 1920x1080x24",
      "x11 root pixmap 0xzz 1920x1080x24",
      "X11 root pixmap 0x1a00001 1920x1080x24",
  };
  for (const char* text : bad) {
    std::uint32_t id = 0;
    int w = 0, h = 0, d = 0;
    EXPECT_FALSE(parseWallpaperText(text, &id, &w, &h, &d)) << text;
  }
}

}  // namespace
}  // namespace marivelle::platform::x11
