// The screenshot reader: the end-to-end checks are only as good as the pixels it gives.
#include "harness/screen_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace marivelle::harness {
namespace {

// Builds small window dumps in memory, parses them back and compares the pixels, then checks the
// measures taken on a parsed image. Header fields go out most significant byte first, so 105
// becomes 00 00 00 69, while pixel bytes go out least significant first. A reader that used one
// order for both would fail here.
void put32(std::string& s, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>(v >> shift));
}

// A dump as xwd writes it: header, window name, `colours` colour entries, then the lines.
std::string dump(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel, std::uint32_t bytesPerLine,
                 const std::vector<std::uint32_t>& rgb, std::uint32_t colours = 2) {
  const std::string name = "root";
  std::string s;
  // The first field is the header length including the name and its terminator: 100 + 4 + 1 = 105.
  // The colour entries start there.
  const std::uint32_t fields[25] = {100 + static_cast<std::uint32_t>(name.size()) + 1, 7, 2, 24, width, height, 0, 0,
                                    32, 0, 32, bitsPerPixel, bytesPerLine, 4, 0xFF0000, 0x00FF00, 0x0000FF, 8, 256,
                                    colours, width, height, 0, 0, 0};
  for (std::uint32_t f : fields) put32(s, f);
  s += name;
  s.push_back('\0');
  // The filler is not zero, so a reader that starts the pixels too early picks up 0x7F bytes
  // instead of plausible black.
  s.append(std::size_t{colours} * 12, '\x7f');
  const std::uint32_t step = bitsPerPixel / 8;
  for (std::uint32_t y = 0; y < height; ++y) {
    // Bytes after the last pixel stay zero as padding: three 24-bit pixels fill 9 of 12.
    std::string line(bytesPerLine, '\0');
    for (std::uint32_t x = 0; x < width; ++x)
      for (std::uint32_t i = 0; i < step; ++i)
        line[x * step + i] = static_cast<char>(rgb[y * width + x] >> (8 * i));  // least significant first
    s += line;
  }
  return s;
}

struct LayoutCase {
  const char* what;
  std::uint32_t bitsPerPixel, bytesPerLine;
  friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }
};

class XwdLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(XwdLayout, GivesEachPixelItsOwnColour) {
  // All six colours differ, so swapped channels, swapped lines or a wrong line step change the
  // result.
  const std::vector<std::uint32_t> rgb = {0x123456, 0xFF0000, 0x00FF00, 0x0000FF, 0xABCDEF, 0x000001};
  const auto image = parseXwd(dump(3, 2, GetParam().bitsPerPixel, GetParam().bytesPerLine, rgb));
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 3);
  ASSERT_EQ(image->height, 2);
  EXPECT_EQ(image->rgb, rgb);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, XwdLayout,
    ::testing::Values(LayoutCase{"four_bytes_a_pixel", 32, 12}, LayoutCase{"four_bytes_with_padding", 32, 16},
                      // What xwd writes with several visuals on the screen: packed pixels in
                      // lines as long as four bytes a pixel would need.
                      LayoutCase{"three_bytes_in_long_lines", 24, 12}, LayoutCase{"three_bytes_packed", 24, 9}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.what); });

TEST(Xwd, ADamagedDumpIsNoImage) {
  // The whole dump is 105 + 24 + 24 = 153 bytes, so the first cut loses one pixel byte and the
  // second ends inside the header.
  const std::string whole = dump(3, 2, 32, 12, std::vector<std::uint32_t>(6, 0x808080));
  EXPECT_FALSE(parseXwd(whole.substr(0, whole.size() - 1)));
  EXPECT_FALSE(parseXwd(whole.substr(0, 50)));
  // Three 16-bit pixels need 6 of the 12 bytes and nothing is cut off, which leaves the pixel size
  // as the reason for refusal.
  EXPECT_FALSE(parseXwd(dump(3, 2, 16, 12, std::vector<std::uint32_t>(6, 0))));
  EXPECT_FALSE(parseXwd(dump(3, 2, 32, 8, std::vector<std::uint32_t>(6, 0)).substr(0, 200)));
}

TEST(ScreenMeasures, DominantShareAndColourShareCountWithinTheRegion) {
  ScreenImage image{4, 1, {1, 1, 2, 3}};
  EXPECT_DOUBLE_EQ(dominantShare(image, {0, 0, 4, 1}), 0.5);
  EXPECT_DOUBLE_EQ(dominantShare(image, {0, 0, 2, 1}), 1.0);
  // The region is x, y, width, height: columns 1 to 3 hold 1, 2, 3, so one in three matches.
  EXPECT_DOUBLE_EQ(shareOfColour(image, {1, 0, 3, 1}, 1), 1.0 / 3);
  EXPECT_DOUBLE_EQ(shareOfColour(image, {-5, -5, 100, 100}, 3), 0.25) << "clipped to the image";
  EXPECT_EQ(differingPixels(image, ScreenImage{4, 1, {1, 0, 2, 0}}), 2u);
}

}  // namespace
}  // namespace marivelle::harness
