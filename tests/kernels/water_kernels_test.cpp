// Every kernel of every path against the scalar reference, bit for bit, and the
// reference against numbers worked out by hand.

#include "kernels/water_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace marivelle::kernels {

// Test names and failure messages show the path by name (kept to this file).
static void PrintTo(SimdPath path, std::ostream* out) {
  *out << simdPathName(path);
}

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kSentinel = 0x5A5A5A5A;

// A W x H field inside a larger allocation whose margins no kernel may touch. The offset
// moves the first cell across every alignment a vector store could care about.
class GuardedField {
 public:
  GuardedField(int width, int height, int offset = 0, std::int32_t fill = 0)
      : width_(width),
        height_(height),
        front_(kMargin + offset),
        storage_(static_cast<std::size_t>(front_ + width * height + kMargin), kGuard) {
    for (int i = 0; i < width * height; ++i) data()[i] = fill;
  }

  int width() const { return width_; }
  int height() const { return height_; }
  std::int32_t* data() { return storage_.data() + front_; }
  const std::int32_t* data() const { return storage_.data() + front_; }
  std::int32_t& at(int x, int y) { return data()[y * width_ + x]; }
  std::int32_t at(int x, int y) const { return data()[y * width_ + x]; }

  bool marginsIntact() const {
    for (std::size_t i = 0; i < storage_.size(); ++i) {
      const bool inField = i >= static_cast<std::size_t>(front_) &&
                           i < static_cast<std::size_t>(front_ + width_ * height_);
      if (!inField && storage_[i] != kGuard) return false;
    }
    return true;
  }

  // Values across the whole 32-bit range, so that every sum overflows now and then, with
  // the extremes mixed in where the wrap-around is most likely to be got wrong.
  void randomise(std::uint32_t seed) {
    static constexpr std::int32_t kExtremes[] = {kMin, kMin + 1, kMax, -1, 0, 1};
    std::mt19937 random(seed);
    for (int i = 0; i < width_ * height_; ++i) {
      const std::uint32_t r = random();
      data()[i] = (r & 7) == 0 ? kExtremes[(r >> 3) % 6] : static_cast<std::int32_t>(random());
    }
  }

 private:
  static constexpr int kMargin = 64;
  static constexpr std::int32_t kGuard = 0x6B6B6B6B;
  int width_;
  int height_;
  int front_;
  std::vector<std::int32_t> storage_;
};

// Where two fields first differ, or empty when they are equal cell for cell.
std::string firstDifference(const GuardedField& actual, const GuardedField& expected) {
  for (int y = 0; y < expected.height(); ++y) {
    for (int x = 0; x < expected.width(); ++x) {
      if (actual.at(x, y) != expected.at(x, y)) {
        std::ostringstream text;
        text << "cell (" << x << ", " << y << ") is " << actual.at(x, y) << ", expected "
             << expected.at(x, y);
        return text.str();
      }
    }
  }
  return actual.marginsIntact() ? std::string() : "written outside the field";
}

struct RowRange {
  int first;
  int count;
};

// Whole field, the first and last row alone, a band in the middle, and nothing.
std::vector<RowRange> rowRangesFor(int height) {
  return {{1, height - 2}, {1, 1}, {height - 2, 1}, {2, 3}, {3, 0}};
}

bool inRows(int y, RowRange rows) {
  return y >= rows.first && y < rows.first + rows.count;
}

const SimdPath kAllPaths[] = {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2};

// Widths 8 .. 40 reach every tail length of four- and eight-cell vectors and of their
// unrolled pairs; the wide ones reach long runs at every alignment.
std::vector<int> testWidths() {
  std::vector<int> widths;
  for (int w = 8; w <= 40; ++w) widths.push_back(w);
  for (int w : {63, 64, 65, 130, 1031}) widths.push_back(w);
  return widths;
}

class KernelPath : public testing::TestWithParam<SimdPath> {
 protected:
  void SetUp() override {
    if (!simdPathSupported(GetParam()))
      GTEST_SKIP() << simdPathName(GetParam()) << " is not available here";
  }
  const WaterKernels& kernels() const { return waterKernels(GetParam()); }
  static const WaterKernels& reference() { return waterKernels(SimdPath::Scalar); }
};

TEST_P(KernelPath, PropagationEqualsReferenceAndStaysInItsCells) {
  std::uint32_t seed = 1;
  for (const int width : testWidths()) {
    const int height = width > 100 ? 6 : 8 + width % 3;
    const int columnEnd = propagationColumnEnd(width);
    GuardedField heights(width, height, width % 8);
    heights.randomise(seed++);
    const GuardedField heightsBefore = heights;
    GuardedField prior(width, height, (width + 3) % 8);
    prior.randomise(seed++);
    for (const RowRange rows : rowRangesFor(height)) {
      for (int attenuation = -20; attenuation <= 40; ++attenuation) {
        GuardedField expected = prior;
        reference().propagateRows(expected.data(), heights.data(), width, rows.first, rows.count,
                                  attenuation);
        GuardedField actual = prior;
        kernels().propagateRows(actual.data(), heights.data(), width, rows.first, rows.count,
                                attenuation);

        const std::string context = "width " + std::to_string(width) + ", rows " +
                                    std::to_string(rows.first) + "+" + std::to_string(rows.count) +
                                    ", attenuation " + std::to_string(attenuation);
        const std::string difference = firstDifference(actual, expected);
        if (!difference.empty()) FAIL() << context << ": " << difference;
        ASSERT_EQ(firstDifference(heights, heightsBefore), "")
            << context << ": heights were written";
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            if (inRows(y, rows) && x >= 2 && x < columnEnd) continue;
            if (actual.at(x, y) != prior.at(x, y))
              FAIL() << context << ": cell (" << x << ", " << y << ") written";
          }
        }
      }
    }
  }
}

TEST_P(KernelPath, SmoothingEqualsReferenceAndStaysInItsCells) {
  std::uint32_t seed = 1000;
  for (const int width : testWidths()) {
    const int height = width > 100 ? 6 : 8 + width % 3;
    GuardedField heights(width, height, width % 8);
    heights.randomise(seed++);
    const GuardedField heightsBefore = heights;
    for (const RowRange rows : rowRangesFor(height)) {
      // Several target alignments relative to the source, as separate allocations give.
      for (int offset = 0; offset < 8; ++offset) {
        GuardedField expected(width, height, offset, kSentinel);
        reference().smoothRows(expected.data(), heights.data(), width, rows.first, rows.count);
        GuardedField actual(width, height, offset, kSentinel);
        kernels().smoothRows(actual.data(), heights.data(), width, rows.first, rows.count);

        const std::string context = "width " + std::to_string(width) + ", rows " +
                                    std::to_string(rows.first) + "+" + std::to_string(rows.count) +
                                    ", offset " + std::to_string(offset);
        const std::string difference = firstDifference(actual, expected);
        if (!difference.empty()) FAIL() << context << ": " << difference;
        ASSERT_EQ(firstDifference(heights, heightsBefore), "")
            << context << ": heights were written";
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            if (inRows(y, rows) && x >= 1 && x < width - 1) continue;
            if (actual.at(x, y) != kSentinel)
              FAIL() << context << ": cell (" << x << ", " << y << ") written";
          }
        }
      }
    }
  }
}

// Fields that are zero but for a few patches, so that some chunks of 64 columns come out
// all zero and others do not; and fully random ones, which wrap everywhere.
void sparsePatches(GuardedField& field, std::uint32_t seed) {
  std::mt19937 random(seed);
  for (int i = 0; i < field.width() * field.height(); ++i) field.data()[i] = 0;
  for (int patch = 0; patch < 3; ++patch) {
    const int x = static_cast<int>(random() % static_cast<unsigned>(field.width()));
    const int y = static_cast<int>(random() % static_cast<unsigned>(field.height()));
    field.at(x, y) = static_cast<std::int32_t>(random() % 2000) - 1000;
  }
}

// Span passes over columns [first, end): the cells of the whole-row pass there, nothing
// outside, and the chunk flags of exactly the chunks where a cell written is not zero.
TEST_P(KernelPath, SpansWriteTheWholeRowsCellsAndFlagTheirChunks) {
  struct Span {
    int first, end;
  };
  std::uint32_t seed = 77;
  for (const int width : {8, 9, 37, 63, 64, 65, 130, 200, 1031}) {
    const int height = 9;
    const std::vector<Span> spans = {{0, width}, {2, width - 2}, {64, 128},      {63, 65},
                                     {5, 9},     {1, 2},         {-10, 1 << 30}, {width - 3, width},
                                     {70, 70},   {60, 200},      {128, width}};
    for (const bool sparse : {true, false}) {
      GuardedField heights(width, height, width % 8);
      GuardedField prior(width, height, (width + 5) % 8);
      if (sparse) {
        sparsePatches(heights, seed++);
        sparsePatches(prior, seed++);
      } else {
        heights.randomise(seed++);
        prior.randomise(seed++);
      }
      for (const RowRange rows : rowRangesFor(height)) {
        for (const Span span : spans) {
          const std::string context =
              "width " + std::to_string(width) + ", rows " + std::to_string(rows.first) + "+" +
              std::to_string(rows.count) + ", columns " + std::to_string(span.first) + ".." +
              std::to_string(span.end) + (sparse ? ", sparse" : "");
          const int chunks = (width + kChunkColumns - 1) / kChunkColumns;
          const auto check = [&](const GuardedField& before, const GuardedField& whole,
                                 const GuardedField& actual, const std::vector<std::uint8_t>& flags,
                                 int updatedFirst, int updatedEnd, const char* pass) {
            std::vector<std::uint8_t> expected(static_cast<std::size_t>(chunks) + 1, 0);
            expected[1] = 1;  // set before the call: never cleared
            for (int y = 0; y < height; ++y) {
              for (int x = 0; x < width; ++x) {
                const bool written = inRows(y, rows) && x >= updatedFirst && x < updatedEnd &&
                                     x >= span.first && x < span.end;
                const std::int32_t want = written ? whole.at(x, y) : before.at(x, y);
                if (actual.at(x, y) != want)
                  FAIL() << pass << ", " << context << ": cell (" << x << ", " << y << ") is "
                         << actual.at(x, y) << ", expected " << want;
                if (written && want != 0) expected[static_cast<std::size_t>(x / kChunkColumns)] = 1;
              }
            }
            ASSERT_TRUE(actual.marginsIntact()) << pass << ", " << context;
            ASSERT_EQ(flags, expected) << pass << ", " << context;
          };

          GuardedField whole = prior;
          reference().propagateRows(whole.data(), heights.data(), width, rows.first, rows.count,
                                    12);
          GuardedField actual = prior;
          std::vector<std::uint8_t> flags(static_cast<std::size_t>(chunks) + 1, 0);
          flags[1] = 1;
          kernels().propagateSpan(actual.data(), heights.data(), width, rows.first, rows.count, 12,
                                  span.first, span.end, flags.data());
          check(prior, whole, actual, flags, 2, propagationColumnEnd(width), "propagation");
          GuardedField untracked = prior;
          kernels().propagateSpan(untracked.data(), heights.data(), width, rows.first, rows.count,
                                  12, span.first, span.end, nullptr);
          ASSERT_EQ(firstDifference(untracked, actual), "") << "propagation untracked, " << context;

          GuardedField blank(width, height, (width + 2) % 8, kSentinel);
          GuardedField smoothWhole = blank;
          reference().smoothRows(smoothWhole.data(), heights.data(), width, rows.first, rows.count);
          GuardedField smoothed = blank;
          std::fill(flags.begin(), flags.end(), 0);
          flags[1] = 1;
          kernels().smoothSpan(smoothed.data(), heights.data(), width, rows.first, rows.count,
                               span.first, span.end, flags.data());
          check(blank, smoothWhole, smoothed, flags, 1, width - 1, "smoothing");
        }
      }
    }
  }
}

// Hand-worked propagation steps: a few set cells in `heights` and `prior`, one step, and
// what the written prior buffer must then hold at given cells.
struct Cell {
  int x;
  int y;
  std::int32_t value;
};

struct PropagationCase {
  const char* name;
  int attenuation;
  std::vector<Cell> heights;
  std::vector<Cell> prior;
  std::vector<Cell> expected;
};

const PropagationCase kPropagationCases[] = {
    {"spike at default damping reaches its four neighbours as 512 - (512 >> 5)",
     12,
     {{5, 4, 1024}},
     {},
     {{4, 4, 496}, {6, 4, 496}, {5, 3, 496}, {5, 5, 496}, {5, 4, 0}, {4, 3, 0}, {6, 5, 0}}},
    {"attenuation 17 flattens every updated cell",
     17,
     {{5, 4, 1024}, {3, 3, -77}},
     {{4, 4, 9}, {2, 2, kMin}, {3, 5, kMax}},
     {{4, 4, 0}, {6, 4, 0}, {2, 2, 0}, {3, 5, 0}, {3, 4, 0}}},
    {"a negative sum halves toward minus infinity",  // -3 >> 1 = -2; f >> 5 = -1
     12,
     {{3, 4, -3}},
     {},
     {{4, 4, -1}}},
    {"the neighbour sum wraps around",  // kMax + kMax wraps to -2, halved -1, minus -10 is 9
     12,
     {{3, 4, kMax}, {5, 4, kMax}},
     {{4, 4, -10}},
     {{4, 4, 9}}},
    {"the difference with the prior cell wraps around",  // 0 - kMin stays kMin; + 1 for d >= 32
     18,
     {},
     {{4, 4, kMin}},
     {{4, 4, kMin + 1}}},
    {"damping shift 1 halves", 16, {{3, 4, 40}}, {{4, 4, 4}}, {{4, 4, 8}}},
    {"damping shift 16 at attenuation 1",  // f = 0x30000, f >> 16 = 3
     1,
     {{3, 4, 0x60000}},
     {},
     {{4, 4, 0x30000 - 3}}},
};

// With a count of 32 or more only the sign is subtracted: negative values move one toward
// zero, the rest keep their value. `heights` is zero, so f is minus the prior value.
struct SignFillCase {
  int attenuation;
  std::int32_t prior;
  std::int32_t expected;
};

const SignFillCase kSignFillCases[] = {
    {18, 5, -4},          {18, -7, 7},      {18, 0, 0},       {18, -1, 1},
    {25, 1, 0},           {40, 300, -299},  {-20, 300, -299}, {-14, 300, -299},  // d = 31
    {18, kMax, kMin + 2}, {-15, 300, -299}, {-16, 300, -299},                    // d = 32, 33
};

TEST_P(KernelPath, PropagationGivesHandWorkedValues) {
  for (const PropagationCase& c : kPropagationCases) {
    SCOPED_TRACE(c.name);
    GuardedField heights(12, 9);
    GuardedField prior(12, 9);
    for (const Cell& cell : c.heights) heights.at(cell.x, cell.y) = cell.value;
    for (const Cell& cell : c.prior) prior.at(cell.x, cell.y) = cell.value;
    kernels().propagateRows(prior.data(), heights.data(), 12, 1, 7, c.attenuation);
    for (const Cell& cell : c.expected) {
      EXPECT_EQ(prior.at(cell.x, cell.y), cell.value) << "at (" << cell.x << ", " << cell.y << ")";
    }
  }
  for (const SignFillCase& c : kSignFillCases) {
    GuardedField heights(12, 9);
    GuardedField prior(12, 9, 0, c.prior);
    kernels().propagateRows(prior.data(), heights.data(), 12, 1, 7, c.attenuation);
    EXPECT_EQ(prior.at(7, 4), c.expected)
        << "attenuation " << c.attenuation << ", prior " << c.prior;
  }
}

TEST_P(KernelPath, PropagationUpdatesColumnsInPairsFromTwo) {
  struct ColumnCase {
    int width;
    int firstUntouchedColumn;
  };
  // Even widths stop before column W - 2; odd widths include it.
  for (const ColumnCase c : {ColumnCase{8, 6}, ColumnCase{9, 8}, ColumnCase{16, 14},
                             ColumnCase{17, 16}, ColumnCase{33, 32}, ColumnCase{34, 32}}) {
    EXPECT_EQ(propagationColumnEnd(c.width), c.firstUntouchedColumn) << "width " << c.width;
    // Attenuation 17 zeroes exactly the cells that are updated.
    GuardedField heights(c.width, 8, 0, 2);
    GuardedField prior(c.width, 8, 0, kSentinel);
    const int rowCount = 6;
    kernels().propagateRows(prior.data(), heights.data(), c.width, 1, rowCount, 17);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const bool updated = y >= 1 && y <= rowCount && x >= 2 && x < c.firstUntouchedColumn;
        const std::int32_t expected = updated ? 0 : kSentinel;
        ASSERT_EQ(prior.at(x, y), expected)
            << "width " << c.width << ", cell (" << x << ", " << y << ")";
      }
    }
  }
}

TEST_P(KernelPath, SmoothingOfASpikeGivesTheWeights) {
  struct SpikeCase {
    std::int32_t spike;
    std::int32_t centre;
    std::int32_t edge;
    std::int32_t corner;
  };
  // Weights 2 at the centre, 1 at the edges and 1/2 at the corners, over 8, each shift
  // rounding toward minus infinity.
  for (const SpikeCase c :
       {SpikeCase{64, 16, 8, 4}, SpikeCase{1024, 256, 128, 64}, SpikeCase{7, 1, 0, 0},
        SpikeCase{-1, -1, -1, -1}, SpikeCase{-64, -16, -8, -4}}) {
    GuardedField heights(11, 9);
    heights.at(5, 4) = c.spike;
    GuardedField smoothed(11, 9, 3, kSentinel);
    kernels().smoothRows(smoothed.data(), heights.data(), 11, 1, 7);
    for (int y = 1; y <= 7; ++y) {
      for (int x = 1; x <= 9; ++x) {
        const int dx = std::abs(x - 5);
        const int dy = std::abs(y - 4);
        const std::int32_t expected = dx > 1 || dy > 1 ? 0
                                      : dx + dy == 0   ? c.centre
                                      : dx + dy == 1   ? c.edge
                                                       : c.corner;
        EXPECT_EQ(smoothed.at(x, y), expected)
            << "spike " << c.spike << ", cell (" << x << ", " << y << ")";
      }
    }
  }
}

TEST_P(KernelPath, SmoothingHalvesTheWrappedCornerSumAsASignedValue) {
  // Four corners of 2^29 sum to 2^31, which wraps to the most negative value; halved on
  // its own that is -2^30, and the cell becomes -2^27.
  GuardedField heights(12, 9);
  for (const auto& [x, y] : {std::pair{4, 3}, std::pair{6, 3}, std::pair{4, 5}, std::pair{6, 5}}) {
    heights.at(x, y) = 1 << 29;
  }
  GuardedField smoothed(12, 9, 0, kSentinel);
  kernels().smoothRows(smoothed.data(), heights.data(), 12, 4, 1);
  EXPECT_EQ(smoothed.at(5, 4), -(1 << 27));
}

TEST_P(KernelPath, NarrowFieldsAreLeftAlone) {
  // Below five columns there is no pair to propagate; below three no cell to smooth.
  for (const int width : {1, 2, 3, 4}) {
    GuardedField heights(width, 8);
    heights.randomise(static_cast<std::uint32_t>(width));
    GuardedField prior(width, 8, 0, kSentinel);
    kernels().propagateRows(prior.data(), heights.data(), width, 1, 6, 12);
    EXPECT_EQ(firstDifference(prior, GuardedField(width, 8, 0, kSentinel)), "")
        << "width " << width;
    if (width < 3) {
      GuardedField smoothed(width, 8, 0, kSentinel);
      kernels().smoothRows(smoothed.data(), heights.data(), width, 1, 6);
      EXPECT_EQ(firstDifference(smoothed, GuardedField(width, 8, 0, kSentinel)), "")
          << "width " << width;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllPaths, KernelPath, testing::ValuesIn(kAllPaths),
                         [](const testing::TestParamInfo<SimdPath>& info) {
                           return std::string(simdPathName(info.param));
                         });

TEST(SimdPathChoice, RequestsFallBackToTheBestSupportedPath) {
  // Without AVX2, a request for it gets SSE2, which is then the best there is.
  const SimdPath best = simdPathSupported(SimdPath::Avx2) ? SimdPath::Avx2 : SimdPath::Sse2;
  struct ChoiceCase {
    const char* requested;
    SimdPath expected;
  };
  for (const ChoiceCase c :
       {ChoiceCase{nullptr, best}, ChoiceCase{"", best}, ChoiceCase{"scalar", SimdPath::Scalar},
        ChoiceCase{"sse2", SimdPath::Sse2}, ChoiceCase{"avx2", best}, ChoiceCase{"AVX2", best},
        ChoiceCase{"avx512", best}, ChoiceCase{"sse2 ", best}, ChoiceCase{"scalar\nsse2", best}}) {
    EXPECT_EQ(chooseSimdPath(c.requested), c.expected) << (c.requested ? c.requested : "(none)");
  }
}

TEST(SimdPathChoice, ActivePathFollowsTheEnvironment) {
  const SimdPath active = activeSimdPath();
  EXPECT_EQ(active, chooseSimdPath(std::getenv("MARIVELLE_SIMD")));
  EXPECT_TRUE(simdPathSupported(active));
  EXPECT_EQ(activeWaterKernels().propagateRows, waterKernels(active).propagateRows);
  EXPECT_EQ(activeWaterKernels().smoothRows, waterKernels(active).smoothRows);
}

}  // namespace
}  // namespace marivelle::kernels
