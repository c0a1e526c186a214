// Photos upright: a JPEG's Exif orientation, every one of the eight, turns the picture
// before it is scaled; Exif data that is damaged or absent leaves it as stored.
#include "pictures/decoding/exif_orientation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pictures/decoding/jpeg_decoder.h"
#include "pictures/decoding/load_picture.h"
#include "tests/pictures/loading/jpeg_test_encoder.h"

namespace marivelle::pictures {
namespace {

using Bytes = std::vector<std::uint8_t>;

// TIFF data with one image directory of the given entries (tag, type, count, value).
struct Entry {
  // The value is kept as a plain number; tiff() lays out its bytes by type and byte order.
  std::uint16_t tag, type;
  std::uint32_t count, value;
};
// Byte order mark at 0, 42 at 2, directory offset at 4, entry count at 8, then 12 bytes for each
// entry from 10 and four closing bytes. One entry makes 26 bytes. The damage test below patches
// bytes by these positions, so a change of layout must be followed there.
Bytes tiff(bool little, const std::vector<Entry>& entries) {
  Bytes out;
  const auto u16 = [&](unsigned v) {
    if (little)
      out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    else
      out.insert(out.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
  };
  // Built from two u16 calls, with the halves in the same order as the bytes: 8 becomes 08 00 00
  // 00 for II and 00 00 00 08 for MM.
  const auto u32 = [&](std::uint32_t v) {
    if (little)
      u16(v & 0xFFFF), u16(v >> 16);
    else
      u16(v >> 16), u16(v & 0xFFFF);
  };
  out.insert(out.end(), little ? std::initializer_list<std::uint8_t>{'I', 'I'}
                               : std::initializer_list<std::uint8_t>{'M', 'M'});
  // Offset 8 puts the directory right behind the eight-byte header.
  u16(42), u32(8), u16(static_cast<unsigned>(entries.size()));
  for (const Entry& e : entries) {
    u16(e.tag), u16(e.type), u32(e.count);
    // Type 3 is a short. The difference shows in MM order: 6 as a short is 00 06 00 00, as a long
    // 00 00 00 06.
    if (e.type == 3)
      u16(e.value), u16(0);  // a short sits in the first two bytes
    else
      u32(e.value);
  }
  // An offset of 0 says that no further directory follows.
  u32(0);
  return out;
}

// The length field counts its own two bytes but not the marker: a payload of 32 bytes is written
// as 34, or 00 22. Payloads must stay within 65533 bytes to fit.
Bytes segment(std::uint8_t marker, const Bytes& payload) {
  Bytes out = {0xFF, marker, std::uint8_t((payload.size() + 2) >> 8),
               std::uint8_t(payload.size() + 2)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes exif(const Bytes& tiffData) {
  // These six bytes mark the segment as Exif. Offsets inside the TIFF data count from behind them.
  Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
  payload.insert(payload.end(), tiffData.begin(), tiffData.end());
  return segment(0xE1, payload);
}

// The segments inserted right after the start of image.
Bytes withSegments(const Bytes& jpeg, const std::vector<Bytes>& segments) {
  // The first two bytes are the start of image marker, FF D8. The segments follow in the order
  // given, ahead of all the rest.
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  for (const Bytes& s : segments) out.insert(out.end(), s.begin(), s.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// Red grows to the right and green downwards, so a mirrored or turned copy differs from the
// original. At width 24 red runs from 20 to 240. Neither starts at 0, which keeps the photo apart
// from black bars.
Bytes photo(int width, int height) {
  Bytes rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rgb.insert(rgb.end(),
                 {std::uint8_t(20 + 230 * x / width), std::uint8_t(40 + 200 * y / height),
                  std::uint8_t((x * 7 + y * 13) % 5 * 50)});
  return testing::encodeTestJpeg(rgb, width, height, testing::StoredColours::AdobeRgb);
}

// The stored picture turned the plain way, for comparison: mirrors and the transpose.
DecodedImage transformed(const DecodedImage& in, bool transpose, bool flipX, bool flipY) {
  DecodedImage out;
  out.width = transpose ? in.height : in.width;
  out.height = transpose ? in.width : in.height;
  out.pixels.resize(in.pixels.size());
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      // Works backwards from each output pixel: the mirrors apply in output coordinates, then the
      // swap leads to the stored ones. For orientation 6 of a 24 x 10 picture, output (0, 0)
      // mirrors to (9, 0) and swaps to stored (0, 9): the bottom left corner comes to the top
      // left, a quarter clockwise.
      int sx = flipX ? out.width - 1 - x : x, sy = flipY ? out.height - 1 - y : y;
      if (transpose) std::swap(sx, sy);
      std::copy_n(in.row(sy) + 4 * sx, 4, out.row(y) + 4 * x);
    }
  return out;
}

// Orientations 5 to 8 swap width and height; 1 falls to the default and stays as stored.
DecodedImage upright(const DecodedImage& stored, int orientation) {
  switch (orientation) {
    case 2:
      return transformed(stored, false, true, false);
    case 3:
      return transformed(stored, false, true, true);
    case 4:
      return transformed(stored, false, false, true);
    case 5:
      return transformed(stored, true, false, false);
    case 6:
      return transformed(stored, true, true, false);  // a quarter clockwise
    case 7:
      return transformed(stored, true, true, true);
    case 8:
      return transformed(stored, true, false, true);  // a quarter anticlockwise
    default:
      return stored;
  }
}

TEST(ExifOrientation, EachOfTheEightTurnsThePhotoUpright) {
  // Unequal sides show whether width and height are swapped, and 10 rows do not fill whole blocks
  // of 8, so a flip must start from the picture's edge and not from the padding.
  const Bytes plain = photo(24, 10);
  DecodedImage stored;
  std::string error;
  ASSERT_TRUE(decodeJpeg(plain, {}, &stored, &error)) << error;
  for (const bool little : {true, false})
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(::testing::Message()
                   << "orientation " << orientation << (little ? " II" : " MM"));
      const Bytes file =
          withSegments(plain, {exif(tiff(little, {{0x0112, 3, 1, std::uint32_t(orientation)}}))});
      EXPECT_EQ(jpegOrientation(file), orientation);
      DecodedImage image;
      ASSERT_TRUE(decodeJpeg(file, {}, &image, &error)) << error;
      // Both sides come from the same coded data, so compression loss is equal and the pixels can
      // be compared exactly.
      const DecodedImage want = upright(stored, orientation);
      EXPECT_EQ(image.width, want.width);
      EXPECT_EQ(image.height, want.height);
      EXPECT_EQ(image.pixels, want.pixels);
    }
}

TEST(ExifOrientation, APhoneProtraitFitsTheScreenUpright) {
  // Stored on its side, 32 x 16; upright it is 16 x 32, and fitted into 64 x 32 it stands
  // in the middle with bars on both sides.
  const Bytes file = withSegments(photo(32, 16), {exif(tiff(true, {{0x0112, 3, 1, 6}}))});
  PictureImage screen;
  screen.allocate(64, 32, 256);
  std::string why;
  ASSERT_TRUE(
      loadPicture(std::span<const std::uint8_t>(file), &screen, {}, &why, {PictureFit::Fit, {}}))
      << why;
  // Screen pixels lie as blue, green, red; this gives 0xRRGGBB, with 0 for black.
  const auto rgb = [&](int x, int y) {
    const std::uint8_t* p = screen.row(y) + 4 * x;
    return std::uint32_t{p[2]} << 16 | p[1] << 8 | p[0];
  };
  // The bars are (64 - 16) / 2 = 24 wide, so the photo covers columns 24 to 39. The probes sit on
  // both sides of each edge.
  for (const int x : {0, 23, 40, 63}) EXPECT_EQ(rgb(x, 16), 0u) << x;
  for (const int x : {24, 32, 39}) EXPECT_NE(rgb(x, 16), 0u) << x;
}

TEST(ExifOrientation, APhotoThatWouldTakeTooMuchToTurnIsRefused) {
  const Bytes plain = photo(64, 48);
  DecodeLimits limits;
  // One byte less than the whole photo at four bytes a pixel: 12287 against 12288.
  limits.maxHeldBytes = 64 * 48 * 4 - 1;
  DecodedImage image;
  std::string error;
  EXPECT_TRUE(decodeJpeg(withSegments(plain, {exif(tiff(true, {{0x0112, 3, 1, 3}}))}), limits,
                         &image, &error))
      << "turned half round row by row: " << error;
  // Orientation 8 makes the last stored column the first upright row. That row needs a pixel from
  // every stored row, so the whole picture has to be held, unlike the half turn above.
  EXPECT_FALSE(decodeJpeg(withSegments(plain, {exif(tiff(true, {{0x0112, 3, 1, 8}}))}), limits,
                          &image, &error));
  EXPECT_EQ(error, "picture too large to turn upright in the memory allowed");
}

TEST(ExifOrientation, DamagedOrMissingExifLeavesThePhotoAsStored) {
  const Bytes plain = photo(8, 8);
  const Bytes good = tiff(true, {{0x0112, 3, 1, 6}});
  Bytes cutShort = good;
  // Leaves 20 of 26 bytes. The entry spans bytes 10 to 21, so it loses its last two; the short at
  // 18 is still there, but an entry that is not whole must not count.
  cutShort.resize(good.size() - 6);  // the entry's value is gone
  Bytes directoryBeyond = good;
  // The low byte of the offset in II order: 240, in data of 26 bytes.
  directoryBeyond[4] = 0xF0;  // the directory offset points past the end
  Bytes manyEntries = good;
  // The count alone is wrong. The one real entry is still whole, so the table expects its
  // orientation, 6, to be found.
  manyEntries[8] = 0xFF, manyEntries[9] = 0xFF;  // 65535 entries in a few bytes
  Bytes badOrder = good;
  badOrder[0] = 'X';
  Bytes notFortyTwo = good;
  notFortyTwo[2] = 43;
  // An orientation of 1 means as stored, and is also the answer expected whenever none can be
  // read. The long is written in MM order, where 8 sits in the last of four bytes, so reading it
  // as a short would give 0.
  const struct {
    const char* what;
    Bytes file;
    int orientation;
  } cases[] = {
      {"no Exif", plain, 1},
      {"orientation 0", withSegments(plain, {exif(tiff(true, {{0x0112, 3, 1, 0}}))}), 1},
      {"orientation 9", withSegments(plain, {exif(tiff(true, {{0x0112, 3, 1, 9}}))}), 1},
      {"a long", withSegments(plain, {exif(tiff(false, {{0x0112, 4, 1, 8}}))}), 8},
      {"a rational", withSegments(plain, {exif(tiff(true, {{0x0112, 5, 1, 6}}))}), 1},
      {"no count", withSegments(plain, {exif(tiff(true, {{0x0112, 3, 0, 6}}))}), 1},
      {"after other tags",
       withSegments(plain, {exif(tiff(true, {{0x010F, 2, 4, 0}, {0x0112, 3, 1, 7}}))}), 7},
      {"cut short", withSegments(plain, {exif(cutShort)}), 1},
      {"directory beyond", withSegments(plain, {exif(directoryBeyond)}), 1},
      {"more entries than bytes", withSegments(plain, {exif(manyEntries)}), 6},
      {"no byte order", withSegments(plain, {exif(badOrder)}), 1},
      {"not TIFF", withSegments(plain, {exif(notFortyTwo)}), 1},
      {"after other segments", withSegments(plain, {segment(0xE2, Bytes(40, 7)), exif(good)}), 6},
      {"XMP is no Exif", withSegments(plain, {segment(0xE1, Bytes{'h', 't', 't', 'p', ':', '/'})}),
       1},
      {"a segment longer than the file", Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 'E', 'x'}, 1},
      {"fill bytes before a marker", withSegments(plain, {Bytes{0xFF, 0xFF}, exif(good)}), 6},
      {"not a JPEG", Bytes{'E', 'x', 'i', 'f', 0, 0}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jpegOrientation(c.file), c.orientation) << c.what;
    // The size check leaves out the two handmade fragments of a few bytes, which hold no picture
    // to decode. For the others, bad Exif data must not make the decode fail.
    if (c.orientation == 1 && c.file.size() > 100) {
      DecodedImage image;
      std::string error;
      EXPECT_TRUE(decodeJpeg(c.file, {}, &image, &error)) << c.what << ": " << error;
      EXPECT_EQ(image.width, 8) << c.what;
    }
  }
}

}  // namespace
}  // namespace marivelle::pictures
