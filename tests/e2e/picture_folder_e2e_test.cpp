// The picture folder as it changes while the program runs, on a real X server: a picture
// put into the folder joins the cycle and shows, and once it is taken out again it is
// never loaded any more.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "harness/child_process.h"
#include "harness/scratch_folder.h"
#include "harness/x_display.h"
#include "platform/sqlite/sqlite_registry.h"
#include "settings/settings_store.h"

namespace marivelle::e2e {

using namespace harness;

namespace {

constexpr Milliseconds kStartBound = 30s;
// A change comes after each fade (255 frames, about four seconds), and a folder's change is
// taken in within two: generous, for a loaded machine.
constexpr Milliseconds kChangeBound = 60s;

// A 24-bit Windows bitmap of one colour (0xRRGGBB).
std::string solidBitmap(int w, int h, std::uint32_t rgb) {
  const int row = (w * 3 + 3) / 4 * 4;
  std::string bmp = "BM";
  const auto le = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  le(54 + row * h, 4), le(0, 4), le(54, 4), le(40, 4), le(w, 4), le(h, 4), le(1, 2), le(24, 2);
  for (int i = 0; i < 6; ++i) le(0, 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) le(rgb, 3);
    bmp.append(static_cast<std::size_t>(row - w * 3), '\0');
  }
  return bmp;
}

// Put in whole, as a file manager's copy ends: written beside, then moved in.
void putIn(const std::filesystem::path& path, const std::string& bytes) {
  const std::filesystem::path part = path.string() + ".part";
  std::ofstream(part, std::ios::binary) << bytes;
  std::filesystem::rename(part, path);
}

int count(const std::string& text, const std::string& what, std::size_t from = 0) {
  int n = 0;
  for (std::size_t at = text.find(what, from); at != std::string::npos;
       at = text.find(what, at + 1))
    ++n;
  return n;
}

// Whether the middle of the screen is mostly blue rather than red, or the other way.
std::optional<bool> mostlyBlue(const VirtualDisplay& display) {
  const std::optional<ScreenImage> shot = display.screenshot();
  if (!shot) return std::nullopt;
  long red = 0, blue = 0;
  for (int y = shot->height / 4; y < shot->height * 3 / 4; y += 4)
    for (int x = shot->width / 4; x < shot->width * 3 / 4; x += 4) {
      red += (shot->at(x, y) >> 16) & 0xFF;
      blue += shot->at(x, y) & 0xFF;
    }
  return blue > red;
}

TEST(PictureFolderE2e, AFileAddedJoinsTheCycleAndAFileRemovedLeavesIt) {
  for (const char* tool : {"Xvfb", "xdpyinfo", "xdotool", "xwd"})
    if (findInPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
  auto folder = ScratchFolder::make("living");
  ASSERT_TRUE(folder);
  const std::filesystem::path pictures = folder->path() / "pictures";
  std::filesystem::create_directories(pictures);
  putIn(pictures / "red.bmp", solidBitmap(64, 48, 0xD02020));
  {
    platform::SqliteRegistry store((folder->path() / "registry.db").string());
    const std::string key(settings::kRegistryKeyPath);
    store.createKey(key);
    const std::string path = pictures.string();
    std::vector<std::uint8_t> text(path.begin(), path.end());
    text.resize(1024, 0);
    store.setValue(key, "Image Directory", platform::kRegSz, text);
    const std::uint8_t zero[4] = {0, 0, 0, 0};
    store.setValue(key, "Texture Change Interval", platform::kRegBinary, zero);
  }
  std::string why;
  auto display = VirtualDisplay::start(&why, 320, 240);
  ASSERT_TRUE(display) << why;
  const std::string err = folder->file("err");
  auto saver = ChildProcess::start(
      MARIVELLE_E2E_PROGRAM, {"/s"},
      folder->isolatedEnvironment(
          {{"DISPLAY", display->name()}, {"QT_QPA_PLATFORM", "xcb"}, {"MARIVELLE_DEBUG", "1"}}),
      {}, err);
  ASSERT_TRUE(saver);
  ASSERT_TRUE(
      waitUntil([&] { return !display->visibleWindowsOf(saver->pid()).empty(); }, kStartBound))
      << readFile(err);
  ASSERT_TRUE(waitUntil([&] { return count(readFile(err), "red.bmp") > 0; }, kStartBound))
      << readFile(err);

  putIn(pictures / "blue.bmp", solidBitmap(64, 48, 0x2020D0));
  ASSERT_TRUE(waitUntil(
      [&] { return count(readFile(err), "decoding " + (pictures / "blue.bmp").string()) > 0; },
      kChangeBound))
      << readFile(err);
  EXPECT_NE(readFile(err).find("the picture folder changed: 2 pictures"), std::string::npos);
  EXPECT_TRUE(waitUntil([&] { return mostlyBlue(*display) == true; }, kChangeBound))
      << "the new picture shows";

  std::filesystem::remove(pictures / "blue.bmp");
  ASSERT_TRUE(
      waitUntil([&] { return count(readFile(err), "changed: 1 picture\n") > 0; }, kChangeBound))
      << readFile(err);
  // From the listing on, two more changes: each loads the red picture, never the blue one.
  const std::size_t listed = readFile(err).find("changed: 1 picture\n");
  ASSERT_TRUE(
      waitUntil([&] { return count(readFile(err), "decoding ", listed) >= 2; }, kChangeBound))
      << readFile(err);
  EXPECT_EQ(count(readFile(err), "blue.bmp", listed), 0) << readFile(err);
  EXPECT_TRUE(waitUntil([&] { return mostlyBlue(*display) == false; }, kChangeBound))
      << "red again";

  ASSERT_TRUE(display->key("Escape"));
  const auto status = saver->waitForExit(10s);
  ASSERT_TRUE(status) << readFile(err);
  EXPECT_EQ(status->code, 0) << readFile(err);
}

}  // namespace
}  // namespace marivelle::e2e
