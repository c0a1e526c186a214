/*
 * Checks how a height field bends a picture: an inner output pixel is read from a place shifted by
 * the height differences to its right-hand and lower neighbours, each shifted right by 2 bits,
 * limited, and kept inside the picture. Scene joins two position-coded pictures, a zeroed height
 * field and an output image. A test sets some heights, calls run, which refracts the rows band by
 * band, and then decodes with sampledAt where a pixel came from.
 */
#include "water/refraction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernels/refraction_kernels.h"

namespace marivelle::water {
namespace {

// A picture whose every pixel names its own position, so an output pixel tells where it was
// sampled. Rows are padded so that a pitch mistaken for width * 4 shows.
struct Picture {
  int width, height, pitch;
  std::vector<std::uint8_t> bytes;
  Picture(int w, int h, std::uint8_t tag = 0x5A) : width(w), height(h), pitch(w * 4 + 12) {
    bytes.assign(static_cast<std::size_t>(pitch) * h, 0xEE);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = &bytes[static_cast<std::size_t>(y) * pitch + 4 * x];
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(y);
        // The third byte holds bits 8 to 11 of x in its low half and those of y in its high half,
        // so coordinates up to 4095 can be told apart. For (500, 656) the three bytes are 0xF4,
        // 0x90 and 0x21.
        p[2] = static_cast<std::uint8_t>((x >> 8) | ((y >> 8) << 4));
        p[3] = tag;
      }
  }
  const std::uint8_t* at(int x, int y) const {
    return &bytes[static_cast<std::size_t>(y) * pitch + 4 * x];
  }
};

struct Position {
  int x, y;
  friend bool operator==(const Position&, const Position&) = default;
};
std::ostream& operator<<(std::ostream& os, const Position& p) {
  return os << p.x << "," << p.y;
}

struct Scene {
  int width, height;
  std::vector<std::int32_t> heights;
  // Both pictures carry the same position code and differ only in the tag in the fourth byte,
  // which tells which of them a pixel shows.
  Picture from, to;
  Picture out;
  Scene(int w, int h)
      : width(w),
        height(h),
        heights(std::size_t(w) * h, 0),
        from(w, h, 0x11),
        to(w, h, 0x22),
        out(w, h, 0) {}

  std::int32_t& cell(int x, int y) { return heights[std::size_t(y) * width + x]; }
  void run(bool blended, std::uint8_t level = 0) {
    using Variant = RefractionPictures::Variant;
    // One pitch serves both pictures, so their rows must be equally long; Scene builds them at the
    // same size.
    const RefractionSource source{{blended ? Variant::Blended : Variant::Plain, from.bytes.data(),
                                   to.bytes.data(), width, height, from.pitch, level},
                                  heights.data(),
                                  {out.bytes.data(), out.pitch, width, height}};
    for (const RefractionBand& band : refractionBands(width, height))
      refractRows(source, band.firstRow, band.rowCount);
  }
  Position sampledAt(int x, int y) const {
    const std::uint8_t* p = out.at(x, y);
    return {p[0] | ((p[2] & 0x0F) << 8), p[1] | ((p[2] >> 4) << 8)};
  }
};

TEST(RefractionBands, CoverEveryRow) {
  const RefractionBands b = refractionBands(640, 483);
  EXPECT_EQ(b[0].firstRow, 0);
  EXPECT_EQ(b[0].rowCount, 120);
  EXPECT_EQ(b[1].firstRow, 120);
  EXPECT_EQ(b[3].firstRow, 360);
  // 483 / 4 = 120 rows per band; the last band starts at 3 * 120 = 360 and also takes the 3 rows
  // left over.
  EXPECT_EQ(b[3].rowCount, 123);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(b[i].bandIndex, i);
    EXPECT_EQ(b[i].width, 640);
    EXPECT_EQ(b[i].height, 483);
  }
}

TEST(Refraction, AFlatFieldCopiesThePictureOrMixesBothAtTheSamePlace) {
  Scene scene(37, 21);
  // The absolute height must not matter: equal neighbours give differences of 0 and so no shift.
  for (auto& h : scene.heights) h = 123456;
  scene.run(false);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 37; ++x)
      ASSERT_EQ(std::memcmp(scene.out.at(x, y), scene.from.at(x, y), 4), 0);

  scene.run(true, 200);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 37; ++x)
      for (int b = 0; b < 4; ++b)
        ASSERT_EQ(scene.out.at(x, y)[b],
                  kernels::blendByte(scene.from.at(x, y)[b], scene.to.at(x, y)[b], 200));
}

TEST(Refraction, TheSampleMovesAgainstTheSlope) {
  struct Case {
    std::int32_t right, below;  // differences to the right-hand and lower neighbour
    Position sampled;           // for the pixel at (20, 12)
  };
  const Case cases[] = {
      {40, 0, {10, 12}},  // 40 >> 2 = 10 to the left
      {-5, 0, {22, 12}},  // -5 >> 2 = -2: two to the right
      {0, 12, {20, 9}},        {0, -1, {20, 13}}, {3, 3, {20, 12}},  // below one pixel: no shift
      {400, 0, {10, 12}},                                            // limited to W / 4 = 10
      {-400, -4000, {30, 22}},  // limited, then kept inside the picture (H = 24)
  };
  for (const bool blended : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << (blended ? "blended " : "plain ") << c.right << "/" << c.below);
      Scene scene(40, 24);
      // The cell at (20, 12) stays 0, so the heights set here are themselves the differences. The
      // shift rounds down, so a difference of -1 already moves the sample by one pixel while 3
      // does not move it.
      scene.cell(21, 12) = c.right;
      scene.cell(20, 13) = c.below;
      scene.run(blended, 0);
      Position expected = c.sampled;
      // The blended variant limits the vertical shift by H / 4 = 6 instead of W / 4.
      if (blended && c.below == -4000) expected.y = 12 + 6;
      EXPECT_EQ(scene.sampledAt(20, 12), expected);
    }
  }
}

TEST(Refraction, TheLimitsOfA1024By768Screen) {
  Scene scene(1024, 768);
  scene.cell(500, 401) = -4 * 1000;  // dy = -1000: the sample moves down as far as allowed
  scene.cell(500, 101) = 4 * 1000;   // dy = +1000: up
  scene.run(false);
  // The plain variant limits the vertical shift by the width too: 1000 becomes 1024 / 4 = 256. The
  // blended one below allows 768 / 4 = 192. Going up from row 100, both limits lead past the top
  // edge, so the sample stops at row 0.
  EXPECT_EQ(scene.sampledAt(500, 400), (Position{500, 400 + 256}));
  EXPECT_EQ(scene.sampledAt(500, 100), (Position{500, 0}));
  scene.run(true, 0);
  EXPECT_EQ(scene.sampledAt(500, 400), (Position{500, 400 + 192}));
  EXPECT_EQ(scene.sampledAt(500, 100), (Position{500, 0}));
}

TEST(Refraction, BorderRingsStayUnrefracted) {
  Scene scene(16, 12);
  // Steep slopes everywhere.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) scene.cell(x, y) = (x * 7919 + y * 104729) % 2000 * 40;
  for (const bool blended : {false, true}) {
    scene.run(blended, 0);
    const int ring = blended ? 2 : 1;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool border = x < ring || y < ring || x >= 16 - ring || y >= 12 - ring;
        if (border) {
          EXPECT_EQ(scene.sampledAt(x, y), (Position{x, y})) << (blended ? "blended" : "plain");
        }
      }
  }
}

TEST(Refraction, PlainVariantShowsOnlyThePictureBeingLeft) {
  Scene scene(16, 12);
  scene.run(false, 255);
  // The tag 0x11 in each pixel shows that the plain variant ignores the level, even at 255.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(scene.out.at(x, y)[3], 0x11);
}

TEST(Refraction, BlendByteRounding) {
  struct Case {
    int p, q, t, out;
  };
  // The values fit p + (q - p) * t / 256 with the quotient cut toward zero: from 200 to 100 at 255
  // it is -99.6, cut to -99, hence 101. Level 255 can therefore stop one short of q, as 0 to 255
  // ends at 254.
  const Case cases[] = {{0, 255, 0, 0},       {0, 255, 128, 127},   {0, 255, 255, 254},
                        {200, 100, 255, 101}, {200, 100, 128, 150}, {255, 0, 255, 1},
                        {77, 77, 255, 77},    {10, 11, 255, 10}};
  for (const Case& c : cases)
    EXPECT_EQ(kernels::blendByte(static_cast<std::uint8_t>(c.p), static_cast<std::uint8_t>(c.q),
                        static_cast<std::uint8_t>(c.t)),
              c.out)
        << c.p << " -> " << c.q << " at " << c.t;
}

TEST(Refraction, SlopesWrapAroundIn32Bits) {
  Scene scene(40, 24);
  // The subtraction has to wrap: a saturating one would give a large positive slope here and move
  // the sample to the left instead of one pixel to the right.
  scene.cell(20, 12) = INT32_MIN;
  scene.cell(21, 12) = INT32_MAX;  // the difference wraps to -1: shift -1 >> 2 = -1
  scene.cell(20, 13) = INT32_MIN;  // no vertical slope
  scene.run(false);
  EXPECT_EQ(scene.sampledAt(20, 12), (Position{21, 12}));
}

}  // namespace
}  // namespace marivelle::water
