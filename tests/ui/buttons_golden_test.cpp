// The three buttons as the program draws them over a picture, hashed: any change to the
// font's atlas or drawing, the painter's triangles, the bevel or the fade shows here.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/ui/buttons_fixture.h"

namespace marivelle::ui {
namespace {

using testing::Buttons;
using testing::Mouse;

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

// A picture with detail in every channel, copied to the back buffer as the frame copies the
// water image.
void copyPicture(gfx::Device& device, int width, int height) {
  std::shared_ptr<gfx::Surface> picture, target;
  ASSERT_EQ(device.createImageSurface(width, height, gfx::Format::X8R8G8B8, &picture), gfx::kOk);
  gfx::LockedRect locked;
  ASSERT_EQ(picture->lockRect(&locked), gfx::kOk);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = locked.bits + y * locked.pitch + 4 * x;
      p[0] = static_cast<std::uint8_t>(x * 5 + y);
      p[1] = static_cast<std::uint8_t>(y * 7 + (x >> 3));
      p[2] = static_cast<std::uint8_t>((x ^ y) * 3);
      p[3] = 0;
    }
  ASSERT_EQ(picture->unlockRect(), gfx::kOk);
  ASSERT_EQ(device.getRenderTarget(&target), gfx::kOk);
  ASSERT_EQ(device.copyRects(picture.get(), target.get()), gfx::kOk);
}

// Writes the frame as a PPM when MARIVELLE_UI_GOLDEN_PPM names a file, to look at a change.
void dump(const platform::PresentedFrame& frame) {
  const char* path = std::getenv("MARIVELLE_UI_GOLDEN_PPM");
  if (path == nullptr) return;
  if (FILE* f = std::fopen(path, "wb")) {
    std::fprintf(f, "P6 %d %d 255\n", frame.width, frame.height);
    for (std::size_t i = 0; i < frame.bgrx.size(); i += 4) {
      const std::uint8_t rgb[3] = {frame.bgrx[i + 2], frame.bgrx[i + 1], frame.bgrx[i]};
      std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
  }
}

TEST(ButtonsGolden, DrawnOverAPictureHashTheSame) {
  // A deliberate change of the font, the painter or the buttons changes this value; take the
  // new one from the message after looking at the frame.
  constexpr std::uint64_t kGolden = 0xdd8a2574ed754489;
  Buttons b(400, 64);
  // The pointer pressed on "Desktop Mode" and resting there for 0.3 s: Desktop Mode sunken at
  // level 0.8, the others raised at 0.5.
  const int x = b.desktopMode->left + 40, y = b.desktopMode->top + 4;
  b.offer(Mouse::Move, x, y);
  ASSERT_TRUE(b.offer(Mouse::Down, x, y));
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_EQ(b.scene.device->clear(gfx::kClearTarget | gfx::kClearZBuffer, 0x000000FF, 1.0f, 0),
              gfx::kOk);
    ASSERT_EQ(b.scene.device->beginScene(), gfx::kOk);
    copyPicture(*b.scene.device, b.w, b.h);
    for (Button* button : b.all()) button->update(0.1f);
    ASSERT_EQ(b.scene.device->endScene(), gfx::kOk);
    ASSERT_EQ(b.scene.device->present(), gfx::kOk);
  }
  EXPECT_NEAR(b.desktopMode->level, 0.8f, 1e-5f);
  EXPECT_EQ(b.option->level, 0.5f);
  const platform::PresentedFrame frame = b.scene.window.lastFrame();
  dump(frame);
  const std::uint64_t hash = fnv1a(frame.bgrx);
  EXPECT_EQ(hash, kGolden) << "the buttons' frame now hashes to 0x" << std::hex << hash;
}

}  // namespace
}  // namespace marivelle::ui
