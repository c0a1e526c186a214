// Every vector path of the refraction against the scalar reference, byte for byte, over
// the shapes that trip vector code: every row length modulo the vector widths, padded
// and unaligned rows, single rows at the borders, wrapping and limited slopes.

#include "kernels/refraction_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace marivelle::kernels {

// Test names and failure messages show the path by name (kept to this file).
static void PrintTo(SimdPath path, std::ostream* out) {
  *out << simdPathName(path);
}

namespace {

// A W x H image of 4-byte pixels with rows `pitch` bytes apart, starting `shift` bytes past
// a 64-byte boundary of an allocation with margins on both sides. The row padding and the
// margins hold a fill byte that no kernel may change.
class Image {
 public:
  Image(int width, int height, int pitch, int shift)
      : width_(width),
        height_(height),
        pitch_(pitch),
        shift_(shift),
        bytes_(static_cast<std::size_t>(kMargin + 64 + shift) +
                   static_cast<std::size_t>(pitch) * height + kMargin,
               kFill) {
    align();
  }
  Image(const Image& other)
      : width_(other.width_),
        height_(other.height_),
        pitch_(other.pitch_),
        shift_(other.shift_),
        bytes_(other.bytes_) {
    align();
    std::copy(other.data() - kMargin,
              other.data() + static_cast<std::ptrdiff_t>(pitch_) * height_ + kMargin,
              data() - kMargin);
  }
  Image& operator=(const Image&) = delete;

  std::uint8_t* data() { return bytes_.data() + front_; }
  const std::uint8_t* data() const { return bytes_.data() + front_; }
  int pitch() const { return pitch_; }
  const std::uint8_t* pixel(int x, int y) const {
    return data() + static_cast<std::ptrdiff_t>(y) * pitch_ + 4 * x;
  }
  // The pixels, the row padding and the margins around them.
  std::vector<std::uint8_t> allBytes() const {
    return {data() - kMargin, data() + static_cast<std::ptrdiff_t>(pitch_) * height_ + kMargin};
  }

  void fillPixels(std::uint8_t value) {
    forEachPixelByte([&](std::uint8_t& b) { b = value; });
  }
  void randomise(std::mt19937& random) {
    forEachPixelByte([&](std::uint8_t& b) { b = static_cast<std::uint8_t>(random()); });
  }

  // Where a byte outside the pixels differs from the fill, or empty.
  std::string damagedPadding() const {
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
      if (bytes_[i] == kFill) continue;
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) - front_;
      const bool inRows = at >= 0 && at < static_cast<std::ptrdiff_t>(pitch_) * height_;
      if (inRows && at % pitch_ < 4 * width_) continue;
      std::ostringstream text;
      text << "byte " << at << " outside the pixels was written";
      return text.str();
    }
    return {};
  }

 private:
  template <class F>
  void forEachPixelByte(F f) {
    for (int y = 0; y < height_; ++y) {
      std::uint8_t* row = data() + static_cast<std::ptrdiff_t>(y) * pitch_;
      for (int i = 0; i < 4 * width_; ++i) f(row[i]);
    }
  }

  static constexpr int kMargin = 64;
  static constexpr std::uint8_t kFill = 0xA5;
  // The first pixel `shift_` bytes past a 64-byte boundary, the margin before it.
  void align() {
    const auto base = reinterpret_cast<std::uintptr_t>(bytes_.data()) + kMargin;
    front_ = kMargin + static_cast<int>((64 - base % 64) % 64) + shift_;
  }
  int width_, height_, pitch_;
  int shift_;
  int front_ = 0;
  std::vector<std::uint8_t> bytes_;
};

// Where two output images first differ, or empty when they are byte for byte the same.
std::string firstDifference(const Image& actual, const Image& expected, int width, int height) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int b = 0; b < 4; ++b) {
        const int got = actual.pixel(x, y)[b], want = expected.pixel(x, y)[b];
        if (got == want) continue;
        std::ostringstream text;
        text << "pixel (" << x << ", " << y << ") byte " << b << " is " << got << ", expected "
             << want;
        return text.str();
      }
    }
  }
  if (actual.allBytes() != expected.allBytes()) return "padding differs from the reference";
  return actual.damagedPadding();
}

enum class Slopes {
  Wild,     // any 32-bit values: differences wrap, nearly every shift is limited
  Steep,    // shifts around the W / 4 limit, many samples pushed against the picture's edge
  Gentle,   // a few pixels either way, as ripples give, around any base (which may wrap)
  Stirred,  // level water with a lone spike here and there: most runs of pixels shift nothing
};

const char* nameOf(Slopes s) {
  switch (s) {
    case Slopes::Wild:
      return "wild";
    case Slopes::Steep:
      return "steep";
    case Slopes::Gentle:
      return "gentle";
    case Slopes::Stirred:
      return "stirred";
  }
  return "?";
}

std::vector<std::int32_t> heightField(Slopes slopes, int width, int height, std::mt19937& random) {
  static constexpr std::int32_t kExtremes[] = {std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::min() + 1,
                                               std::numeric_limits<std::int32_t>::max(),
                                               -1,
                                               0,
                                               1};
  std::vector<std::int32_t> field(static_cast<std::size_t>(width) * height);
  const std::uint32_t base = random();
  for (std::int32_t& cell : field) {
    const std::uint32_t r = random();
    switch (slopes) {
      case Slopes::Wild:
        cell = (r & 7) == 0 ? kExtremes[(r >> 3) % 6] : static_cast<std::int32_t>(random());
        break;
      case Slopes::Steep:
        cell = static_cast<std::int32_t>(r % (4u * width + 1)) - 2 * width;
        break;
      case Slopes::Gentle:
        cell = static_cast<std::int32_t>(base + r % 25u - 12u);
        break;
      case Slopes::Stirred:
        cell = static_cast<std::int32_t>(base + ((r & 255) == 0 ? (r >> 8) % 401u - 200u : 0u));
        break;
    }
  }
  return field;
}

struct Shape {
  int width, height;
  int outPitch, picturePitch;
  int outShift, pictureShift;  // bytes past a 64-byte boundary
};

std::string describe(const Shape& s) {
  std::ostringstream text;
  text << s.width << "x" << s.height << ", pitches " << s.outPitch << "/" << s.picturePitch
       << ", shifts " << s.outShift << "/" << s.pictureShift;
  return text.str();
}

// Widths 8 .. 40 give every remainder of the 8- and 16-pixel steps and the rows too short
// for them; the long ones (odd, and one screen width) give long runs. Heights run over 8 .. 20.
// Pitches are mostly padded, differently for the output and the pictures, and the rows start at
// every 4-byte alignment of a cache line. The last shapes have picture pitches at and just past
// what 16-bit lanes can hold.
std::vector<Shape> shapes() {
  std::vector<Shape> all;
  std::vector<int> widths;
  for (int w = 8; w <= 40; ++w) widths.push_back(w);
  for (int w : {63, 127, 1031, 1366}) widths.push_back(w);
  for (const int w : widths) {
    const int outPadding = 4 * (3 * (w % 3));
    const int picturePadding = 4 * (5 * ((w + 1) % 4));
    all.push_back({w, 8 + (w * 7) % 13, 4 * w + outPadding, 4 * w + picturePadding, 4 * (w % 16),
                   4 * ((w / 3) % 16)});
  }
  for (const int pitch : {32764, 32768, 40000}) all.push_back({29, 9, 29 * 4 + 8, pitch, 4, 8});
  // Output rows on 32-byte boundaries, as the window's memory has them: the pass writes
  // those past the cache, with every row length after its first aligned pixel.
  for (const int w : {66, 67, 72, 79, 80, 81, 95, 200, 333}) {
    const int pitch = (4 * w + 63) / 64 * 64;
    all.push_back({w, 11, pitch, 4 * w + 4, 0, 4});
    all.push_back({w, 7, pitch + 32, 4 * w, 32, 0});
  }
  return all;
}

struct Rows {
  int first, count;
};

// Every row; and single rows and pairs at the borders, where the rings of both variants
// are and where a row above or below does not exist.
std::vector<Rows> rowSubsets(int height) {
  return {{0, height}, {0, 1},          {height - 1, 1}, {1, 1},          {height - 2, 1},
          {2, 1},      {height - 3, 1}, {0, 2},          {height - 2, 2}, {height / 2 - 1, 3}};
}

enum class Pass { Plain, Blended, Mixed, Mix };

RefractRowsFn passOf(const RefractionKernels& k, Pass pass) {
  switch (pass) {
    case Pass::Plain:
      return k.refractRows;
    case Pass::Blended:
      return k.blendRefractRows;
    case Pass::Mixed:
      return k.refractMixedRows;
    case Pass::Mix:
      return k.mixPictureRows;
  }
  return k.refractRows;
}

class RefractionKernelPath : public testing::TestWithParam<SimdPath> {
 protected:
  void SetUp() override {
    if (!simdPathSupported(GetParam()))
      GTEST_SKIP() << simdPathName(GetParam()) << " is not available here";
  }

  // Runs the kernel under test and the reference on the same rows into two outputs that
  // start the same, and reports where they part.
  static std::string compare(const Shape& s, const std::vector<std::int32_t>& field,
                             const Image& from, const Image& to, Rows rows, Pass pass,
                             std::uint8_t level, SimdPath path) {
    Image expected(s.width, s.height, s.outPitch, s.outShift);
    expected.fillPixels(0x3C);
    Image actual = expected;
    RefractionRows r{nullptr, s.outPitch, field.data(), from.data(), to.data(), s.picturePitch,
                     s.width, s.height,   rows.first,   rows.count,  level};
    const RefractionKernels& reference = refractionKernels(SimdPath::Scalar);
    const RefractionKernels& kernels = refractionKernels(path);
    r.out = expected.data();
    passOf(reference, pass)(r);
    r.out = actual.data();
    passOf(kernels, pass)(r);
    return firstDifference(actual, expected, s.width, s.height);
  }
};

TEST_P(RefractionKernelPath, EqualsTheReferenceByteForByte) {
  std::mt19937 random(20240601);
  for (const Shape& s : shapes()) {
    Image from(s.width, s.height, s.picturePitch, s.pictureShift);
    Image to(s.width, s.height, s.picturePitch, s.pictureShift);
    from.randomise(random);
    to.randomise(random);
    std::vector<int> levels = {0, 1, 127, 128, 254, 255};
    levels.push_back(static_cast<int>(2 + random() % 125));
    levels.push_back(static_cast<int>(129 + random() % 125));
    for (const Slopes slopes : {Slopes::Wild, Slopes::Steep, Slopes::Gentle, Slopes::Stirred}) {
      const std::vector<std::int32_t> field = heightField(slopes, s.width, s.height, random);
      for (const Rows rows : rowSubsets(s.height)) {
        const std::string context = describe(s) + ", " + nameOf(slopes) + " slopes, rows " +
                                    std::to_string(rows.first) + "+" + std::to_string(rows.count);
        const std::string plain = compare(s, field, from, to, rows, Pass::Plain, 0, GetParam());
        if (!plain.empty()) FAIL() << "plain, " << context << ": " << plain;
        const std::string mixed = compare(s, field, from, to, rows, Pass::Mixed, 0, GetParam());
        if (!mixed.empty()) FAIL() << "over the mixed picture, " << context << ": " << mixed;
        for (const int level : levels) {
          const auto t = static_cast<std::uint8_t>(level);
          const std::string blended =
              compare(s, field, from, to, rows, Pass::Blended, t, GetParam());
          if (!blended.empty())
            FAIL() << "blended at level " << level << ", " << context << ": " << blended;
          const std::string mix = compare(s, field, from, to, rows, Pass::Mix, t, GetParam());
          if (!mix.empty()) FAIL() << "mixing at level " << level << ", " << context << ": " << mix;
        }
      }
    }
  }
}

// Over an output that holds a pass's result from the heights of the frame before, writing
// only the pixels whose sample moved gives the pass's bytes from the new heights, and says
// whether anything moved: the engine leaves a tile alone where nothing did.
TEST_P(RefractionKernelPath, RefreshingWhatMovedEqualsTheWholePass) {
  struct Pass {
    const char* what;
    RefractRowsFn RefractionKernels::*whole;
    RefractChangedRowsFn RefractionKernels::*changed;
  };
  const Pass passes[] = {
      {"plain", &RefractionKernels::refractRows, &RefractionKernels::refractChangedRows},
      {"mixed", &RefractionKernels::refractMixedRows, &RefractionKernels::refractMixedChangedRows},
  };
  const RefractionKernels& reference = refractionKernels(SimdPath::Scalar);
  const RefractionKernels& kernels = refractionKernels(GetParam());
  std::mt19937 random(20261231);
  for (const Shape& s : shapes()) {
    Image from(s.width, s.height, s.picturePitch, s.pictureShift);
    from.randomise(random);
    for (const Slopes slopes : {Slopes::Gentle, Slopes::Stirred, Slopes::Wild}) {
      const std::vector<std::int32_t> before = heightField(slopes, s.width, s.height, random);
      // The same field; a few cells nudged (one at the last cell a step reads); many changed.
      // Heights wrap, as the propagation's do.
      const auto nudge = [](std::int32_t& cell, std::uint32_t by) {
        cell = static_cast<std::int32_t>(static_cast<std::uint32_t>(cell) + by);
      };
      std::vector<std::vector<std::int32_t>> nows(3, before);
      for (int i = 0; i < 3; ++i) nudge(nows[1][random() % nows[1].size()], 4 + random() % 40);
      nudge(nows[1][nows[1].size() - 1 - static_cast<std::size_t>(s.width)], 0u - 9u);
      for (std::int32_t& cell : nows[2]) nudge(cell, random() % 9 - 4u);
      for (const Pass& pass : passes)
        for (std::size_t n = 0; n < nows.size(); ++n)
          for (const Rows rows : rowSubsets(s.height)) {
            SCOPED_TRACE(std::string(pass.what) + ", " + describe(s) + ", " + nameOf(slopes) +
                         " slopes, field " + std::to_string(n) + ", rows " +
                         std::to_string(rows.first) + "+" + std::to_string(rows.count));
            RefractionRows r{
                nullptr, s.outPitch, before.data(), from.data(), nullptr, s.picturePitch,
                s.width, s.height,   rows.first,    rows.count,  0};
            Image shown(s.width, s.height, s.outPitch, s.outShift);
            shown.fillPixels(0x3C);
            r.out = shown.data();
            (reference.*pass.whole)(r);
            Image expected = shown;
            r.src = nows[n].data();
            r.out = expected.data();
            (reference.*pass.whole)(r);
            Image actual = shown;
            r.out = actual.data();
            const int written = (kernels.*pass.changed)(r, before.data());
            ASSERT_EQ(firstDifference(actual, expected, s.width, s.height), "");
            if (written == 0) {
              ASSERT_EQ(shown.allBytes(), actual.allBytes()) << "nothing moved, nothing written";
            }
            if (shown.allBytes() != expected.allBytes()) {
              ASSERT_GT(written, 0);
            }
          }
    }
  }
}

// A pass over some of the columns of the rows writes there what the pass over whole rows
// writes, and nothing else: the engine refracts only the tiles where the water moves.
class RefractionSpans : public testing::TestWithParam<SimdPath> {
 protected:
  void SetUp() override {
    if (!simdPathSupported(GetParam()))
      GTEST_SKIP() << simdPathName(GetParam()) << " is not available here";
  }
};

TEST_P(RefractionSpans, WriteTheWholeRowsPixelsInTheSpanAndNothingElse) {
  struct Span {
    int first, end;
  };
  std::mt19937 random(99);
  const RefractionKernels& reference = refractionKernels(SimdPath::Scalar);
  const RefractionKernels& kernels = refractionKernels(GetParam());
  std::vector<Shape> some;
  for (const Shape& s : shapes())
    if (s.width >= 60 || s.width % 7 == 0) some.push_back(s);
  for (const Shape& s : some) {
    Image from(s.width, s.height, s.picturePitch, s.pictureShift);
    Image to(s.width, s.height, s.picturePitch, s.pictureShift);
    from.randomise(random);
    to.randomise(random);
    const int w = s.width;
    const std::vector<Span> spans = {
        {0, w},     {0, 1},      {1, 2}, {0, 3},        {2, 18},        {64, 128}, {63, 130},
        {w - 2, w}, {w - 17, w}, {5, 6}, {-5, 1 << 30}, {w / 2, w / 2}, {64, w},   {3, w - 3}};
    for (const Slopes slopes : {Slopes::Steep, Slopes::Gentle}) {
      const std::vector<std::int32_t> field = heightField(slopes, s.width, s.height, random);
      for (const Rows rows : {Rows{0, s.height}, Rows{1, 1}, Rows{s.height - 2, 2}}) {
        for (const Span span : spans) {
          for (const Pass pass : {Pass::Plain, Pass::Blended, Pass::Mixed}) {
            Image whole(s.width, s.height, s.outPitch, s.outShift);
            whole.fillPixels(0x3C);
            Image actual = whole, expected = whole;
            RefractionRows r{whole.data(), s.outPitch,     field.data(), from.data(),
                             to.data(),    s.picturePitch, s.width,      s.height,
                             rows.first,   rows.count,     200};
            passOf(reference, pass)(r);
            r.out = actual.data();
            r.firstColumn = span.first;
            r.columnEnd = span.end;
            passOf(kernels, pass)(r);
            for (int y = rows.first; y < rows.first + rows.count; ++y)
              for (int x = std::max(span.first, 0); x < std::min(span.end, w); ++x)
                std::copy(
                    whole.pixel(x, y), whole.pixel(x, y) + 4,
                    expected.data() + static_cast<std::ptrdiff_t>(y) * expected.pitch() + 4 * x);
            const std::string difference = firstDifference(actual, expected, s.width, s.height);
            if (!difference.empty())
              FAIL() << "pass " << static_cast<int>(pass) << ", " << describe(s) << ", "
                     << nameOf(slopes) << ", rows " << rows.first << "+" << rows.count
                     << ", columns " << span.first << ".." << span.end << ": " << difference;
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, RefractionSpans,
                         testing::Values(SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2),
                         [](const testing::TestParamInfo<SimdPath>& info) {
                           return std::string(simdPathName(info.param));
                         });

const SimdPath kVectorPaths[] = {SimdPath::Sse2, SimdPath::Avx2};

// The pair mixed once at a level and refracted plainly must give the blended pass's bytes
// at that level: the frame relies on it to refract one picture while no fade runs.
class MixedRefraction : public testing::TestWithParam<SimdPath> {
 protected:
  void SetUp() override {
    if (!simdPathSupported(GetParam()))
      GTEST_SKIP() << simdPathName(GetParam()) << " is not available here";
  }
};

TEST_P(MixedRefraction, OfTheMixedPairEqualsTheBlendedRefraction) {
  std::mt19937 random(7);
  const RefractionKernels& k = refractionKernels(GetParam());
  for (const Shape& s : shapes()) {
    Image from(s.width, s.height, s.picturePitch, s.pictureShift);
    Image to(s.width, s.height, s.picturePitch, s.pictureShift);
    from.randomise(random);
    to.randomise(random);
    const std::vector<std::int32_t> field = heightField(Slopes::Steep, s.width, s.height, random);
    for (const int level : {0, 1, 100, 254, 255}) {
      Image mixed(s.width, s.height, s.picturePitch, s.pictureShift);
      Image viaMix(s.width, s.height, s.outPitch, s.outShift), blended = viaMix;
      RefractionRows r{mixed.data(),
                       s.picturePitch,
                       field.data(),
                       from.data(),
                       to.data(),
                       s.picturePitch,
                       s.width,
                       s.height,
                       0,
                       s.height,
                       static_cast<std::uint8_t>(level)};
      k.mixPictureRows(r);
      r.out = blended.data();
      r.outPitch = s.outPitch;
      k.blendRefractRows(r);
      r.out = viaMix.data();
      r.from = mixed.data();
      r.to = nullptr;
      k.refractMixedRows(r);
      const std::string difference = firstDifference(viaMix, blended, s.width, s.height);
      if (!difference.empty()) FAIL() << describe(s) << " at level " << level << ": " << difference;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, MixedRefraction,
                         testing::Values(SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2),
                         [](const testing::TestParamInfo<SimdPath>& info) {
                           return std::string(simdPathName(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(VectorPaths, RefractionKernelPath, testing::ValuesIn(kVectorPaths),
                         [](const testing::TestParamInfo<SimdPath>& info) {
                           return std::string(simdPathName(info.param));
                         });

}  // namespace
}  // namespace marivelle::kernels
