/*
 * Checks the pictures built into the program, fetched by id, from two sides. libjpeg reads each
 * file's header to tell its size and kind of coding, then the project's own decoder turns the same
 * bytes into pixels, which must vary enough to be a real picture. Both checks run once for each id
 * and size listed at the end, and a last test expects other ids to give empty data.
 */
#include "pictures/decoding/builtin_pictures.h"

#include <gtest/gtest.h>
// jpeglib.h uses FILE and size_t without declaring them.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstdint>
#include <set>
#include <string>

#include "pictures/decoding/jpeg_decoder.h"

namespace marivelle::pictures {
namespace {

struct Header {
  bool read = false;
  int width = 0, height = 0, components = 0;
  bool progressive = false, arithmetic = false;
};

// The file's own header, read by libjpeg, to see what kind of JPEG it is.
Header readHeader(std::span<const std::uint8_t> file) {
  struct Errors {
    // Stays the first member: error_exit gets a pointer to pub and casts it back to the whole
    // Errors.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
  } errors{};
  jpeg_decompress_struct cinfo{};
  cinfo.err = jpeg_std_error(&errors.pub);
  // libjpeg's default handler ends the process, and a replacement must not return, so this one
  // jumps back into readHeader.
  errors.pub.error_exit = [](j_common_ptr c) {
    std::longjmp(reinterpret_cast<Errors*>(c->err)->jump, 1);
  };
  Header header;
  // Returns 0 when first called and 1 after an error. As cinfo starts zeroed, destroying it is
  // fine even if creating it failed.
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return Header{};
  }
  jpeg_create_decompress(&cinfo);
  // libjpeg reads straight from these bytes without copying, so they must outlive cinfo.
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  header = {true,
            static_cast<int>(cinfo.image_width),
            static_cast<int>(cinfo.image_height),
            cinfo.num_components,
            cinfo.progressive_mode != 0,
            cinfo.arith_code != 0};
  jpeg_destroy_decompress(&cinfo);
  return header;
}

struct BuiltInCase {
  int id, width, height;
  friend void PrintTo(const BuiltInCase& c, std::ostream* os) { *os << "picture " << c.id; }
};

class BuiltInPictures : public ::testing::TestWithParam<BuiltInCase> {};

TEST_P(BuiltInPictures, AreBaselineJpegsOfTheirSizeWithThreeComponents) {
  const BuiltInCase& c = GetParam();
  const auto file = builtInPicture(c.id);
  ASSERT_FALSE(file.empty());
  const Header header = readHeader(file);
  ASSERT_TRUE(header.read);
  EXPECT_EQ(header.width, c.width);
  EXPECT_EQ(header.height, c.height);
  EXPECT_EQ(header.components, 3);
  EXPECT_FALSE(header.progressive);
  EXPECT_FALSE(header.arithmetic);
}

TEST_P(BuiltInPictures, DecodeToAPictureWithSomethingInIt) {
  const BuiltInCase& c = GetParam();
  DecodedImage image;
  std::string error;
  ASSERT_TRUE(decodeJpeg(builtInPicture(c.id), {}, &image, &error)) << error;
  ASSERT_EQ(image.width, c.width);
  ASSERT_EQ(image.height, c.height);
  // Not flat: many colours, and light and shade over the whole range of a picture.
  std::set<std::uint32_t> colours;
  int darkest = 255, brightest = 0;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    // Packs three colour bytes into one number, leaving out the fourth byte of each pixel.
    colours.insert(image.pixels[i] | image.pixels[i + 1] << 8 | image.pixels[i + 2] << 16);
    // Green weighs most in perceived brightness, so it stands for light and shade.
    const int green = image.pixels[i + 1];
    darkest = std::min(darkest, green);
    brightest = std::max(brightest, green);
  }
  EXPECT_GT(colours.size(), 5000u);
  EXPECT_GT(brightest - darkest, 100);
}

INSTANTIATE_TEST_SUITE_P(Resources, BuiltInPictures,
                         ::testing::Values(BuiltInCase{109, 780, 520}, BuiltInCase{110, 780, 585}),
                         [](const auto& info) {
                           // GoogleTest takes only letters, digits and underscores here, as in
                           // "picture109".
                           return "picture" + std::to_string(info.param.id);
                         });

TEST(BuiltInPicture, OtherIdsHaveNone) {
  // 108 and 111 are the direct neighbours of the ids that have pictures.
  for (int id : {0, -1, 101, 108, 111, 114}) EXPECT_TRUE(builtInPicture(id).empty()) << id;
}

}  // namespace
}  // namespace marivelle::pictures
