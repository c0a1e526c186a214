// The program icon files the build painted, as they are to be installed: every size, square,
// a drop in the middle on a transparent background.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Rows lie one after another with no padding, four bytes a pixel: red, green, blue, alpha. In an
// icon 16 wide, at(2, 1) points to byte (16 + 2) * 4 = 72. Nothing is checked, so x and y must lie
// inside the image.
struct Rgba {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  const std::uint8_t* at(int x, int y) const {
    return &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
  }
};

bool readRgba(const std::string& path, Rgba* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Set between the two read calls: the first fills in the size and the file's own format, and the
  // second converts to the format asked for here.
  image.format = PNG_FORMAT_RGBA;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->pixels.resize(PNG_IMAGE_SIZE(image));
  const bool read = png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return read;
}

std::vector<int> builtSizes() {
  std::vector<int> sizes;
  std::istringstream in(MARIVELLE_PROGRAM_ICON_SIZES);
  for (std::string word; std::getline(in, word, ',');) sizes.push_back(std::stoi(word));
  return sizes;
}

TEST(ProgramIconFiles, EverySizeIsASquareDropOnATransparentBackground) {
  const std::vector<int> sizes = builtSizes();
  // Fixes the list itself, so a size dropped from the build fails here and does not simply go
  // untested.
  ASSERT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 48, 64, 128, 256}));
  for (const int size : sizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    const std::string side = std::to_string(size);
    const std::filesystem::path file = std::filesystem::path(MARIVELLE_PROGRAM_ICON_DIR) /
                                       "hicolor" / (side + "x" + side) / "apps" / "marivelle.png";
    Rgba icon;
    ASSERT_TRUE(readRgba(file.string(), &icon)) << file;
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);

    const int last = size - 1;
    for (const auto& [x, y] :
         {std::pair{0, 0}, std::pair{last, 0}, std::pair{0, last}, std::pair{last, last}})
      EXPECT_EQ(icon.at(x, y)[3], 0) << "corner " << x << "," << y;
    const std::uint8_t* centre = icon.at(size / 2, size / 2);
    EXPECT_EQ(centre[3], 255);
    EXPECT_GT(centre[2], centre[0]) << "the drop is blue";

    // The drop fills a good part of the square, and its edge is smoothed: some pixels are
    // neither clear nor solid.
    int covered = 0, partial = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const std::uint8_t alpha = icon.at(x, y)[3];
        // Each comparison adds 0 or 1. A pixel counts as covered from alpha 128 up, so a smoothed
        // one may count in both totals.
        covered += alpha > 127;
        partial += alpha > 0 && alpha < 255;
      }
    // For size 16 this means more than 64 and fewer than 192 of the 256 pixels, and more than 8
    // partial ones.
    EXPECT_GT(covered, size * size / 4);
    EXPECT_LT(covered, size * size * 3 / 4);
    EXPECT_GT(partial, size / 2);
  }
}

}  // namespace
