#pragma once
// Frames the X backend tests can tell apart pixel by pixel: every pixel differs from its
// neighbours and from the same pixel of the frames before and after it, the unused byte
// and the row padding hold junk, and a screenshot is compared with the frame exactly.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "harness/screen_image.h"

namespace marivelle::e2e {

using harness::Region;
using harness::ScreenImage;

inline constexpr std::uint8_t kUnusedByte = 0x5A;
inline constexpr std::uint8_t kPadding = 0xEE;

inline std::uint32_t frameRgb(int x, int y, std::uint32_t seed) {
  const std::uint32_t r = (static_cast<std::uint32_t>(x) * 7 + seed * 31) & 0xFF;
  const std::uint32_t g = (static_cast<std::uint32_t>(y) * 11 + seed * 17) & 0xFF;
  const std::uint32_t b = (static_cast<std::uint32_t>(x ^ y) + seed * 53) & 0xFF;
  return (r << 16) | (g << 8) | b;
}

inline void paintFrame(std::uint8_t* bits, int pitch, int width, int height, std::uint32_t seed) {
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bits + static_cast<std::ptrdiff_t>(y) * pitch;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t rgb = frameRgb(x, y, seed);
      row[4 * x + 0] = static_cast<std::uint8_t>(rgb);
      row[4 * x + 1] = static_cast<std::uint8_t>(rgb >> 8);
      row[4 * x + 2] = static_cast<std::uint8_t>(rgb >> 16);
      row[4 * x + 3] = kUnusedByte;
    }
    std::memset(row + 4 * width, kPadding, static_cast<std::size_t>(pitch - 4 * width));
  }
}

// Whether nobody but the painter wrote the memory: the unused bytes and the padding are as
// paintFrame left them.
inline bool junkUntouched(const std::uint8_t* bits, int pitch, int width, int height) {
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = bits + static_cast<std::ptrdiff_t>(y) * pitch;
    for (int x = 0; x < width; ++x)
      if (row[4 * x + 3] != kUnusedByte) return false;
    for (int i = 4 * width; i < pitch; ++i)
      if (row[i] != kPadding) return false;
  }
  return true;
}

inline ::testing::AssertionResult showsFrame(const ScreenImage& shot, const Region& at, std::uint32_t seed) {
  if (at.x < 0 || at.y < 0 || at.x + at.width > shot.width || at.y + at.height > shot.height)
    return ::testing::AssertionFailure() << "the region is not on the screen";
  std::size_t wrong = 0;
  int firstX = -1, firstY = -1;
  for (int y = 0; y < at.height; ++y)
    for (int x = 0; x < at.width; ++x)
      if (shot.at(at.x + x, at.y + y) != frameRgb(x, y, seed) && wrong++ == 0) {
        firstX = x;
        firstY = y;
      }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " pixels differ from frame " << seed << ", first at (" << firstX
                                       << ", " << firstY << "): 0x" << std::hex << shot.at(at.x + firstX, at.y + firstY)
                                       << " for 0x" << frameRgb(firstX, firstY, seed);
}

// Whether the screen shows the frame at `at` as `seeds` says for each of its pixels (frame
// coordinates): the frame a part of it was last put from.
template <class SeedOf>
::testing::AssertionResult showsFrames(const ScreenImage& shot, const Region& at, SeedOf seeds) {
  std::size_t wrong = 0;
  int firstX = -1, firstY = -1;
  for (int y = 0; y < at.height; ++y)
    for (int x = 0; x < at.width; ++x)
      if (shot.at(at.x + x, at.y + y) != frameRgb(x, y, seeds(x, y)) && wrong++ == 0) {
        firstX = x;
        firstY = y;
      }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << wrong << " pixels differ, first at (" << firstX << ", " << firstY
         << "), which should be of frame " << seeds(firstX, firstY);
}

}  // namespace marivelle::e2e
