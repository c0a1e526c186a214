// Damaged and hostile input for all three decoders: every sample file cut at every length
// and with its header bytes changed, random bytes, and headers that claim huge pictures over
// a few bytes. A decoder may refuse or decode, but it must stay inside the buffer (the asan
// preset checks that), give a reason when it refuses, hand back a whole image within the
// limits when it decodes, and never allocate for a picture the file cannot hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "pictures/decoding/bmp_decoder.h"
#include "pictures/decoding/dds_decoder.h"
#include "pictures/decoding/tga_decoder.h"
#include "tests/pictures/formats/allocation_probe.h"
#include "tests/pictures/formats/picture_bytes.h"

namespace marivelle::pictures::testing {
namespace {

// Small enough that a damaged size field cannot make a test slow, large enough for every
// sample.
DecodeLimits smallLimits() {
  // 2^20 pixels at 4 bytes each keep a decoded buffer to 4 MiB. A side of 4096 is then possible
  // only with up to 256 on the other.
  DecodeLimits limits;
  limits.maxSide = 4096;
  limits.maxPixels = std::int64_t{1} << 20;
  return limits;
}

::testing::AssertionResult keepsItsPromises(DecodeFunction decode, const Bytes& data) {
  // One call checked against both outcomes. The image starts empty, so a refusal that wrote
  // anything into it is visible afterwards.
  const DecodeLimits limits = smallLimits();
  DecodedImage image;
  std::string error;
  if (!decode(data, limits, &image, &error)) {
    if (error.empty()) return ::testing::AssertionFailure() << "refused without a reason";
    if (!image.pixels.empty() || image.width || image.height)
      return ::testing::AssertionFailure() << "refused but changed the image";
    return ::testing::AssertionSuccess();
  }
  // The sides are checked first, so the size computed from them next cannot be absurd.
  if (!limits.allows(image.width, image.height))
    return ::testing::AssertionFailure() << "decoded " << image.width << " x " << image.height;
  if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
    return ::testing::AssertionFailure() << "pixel buffer does not match the size";
  // Starts at 3 and steps by 4 to visit just the fourth byte of each pixel, which must be opaque
  // whatever the file held.
  for (std::size_t i = 3; i < image.pixels.size(); i += 4)
    if (image.pixels[i] != 0xFF) return ::testing::AssertionFailure() << "fourth byte not 0xFF";
  return ::testing::AssertionSuccess();
}

// One row of the table that runs the same tests for each format. Extensions include the dot and
// are compared exactly, so a sample named in capitals is passed over.
struct Decoder {
  const char* name;
  DecodeFunction decode;
  std::vector<std::string> extensions;
  const char* corpus;  // the fuzzer's seed folder, which holds hand-built variants too
  friend void PrintTo(const Decoder& c, std::ostream* os) { *os << c.name; }
};

const Decoder kDecoders[] = {
    {"Bmp", decodeBmp, {".bmp", ".dib"}, "fuzz_bmp"},
    {"Tga", decodeTga, {".tga"}, "fuzz_tga"},
    {"Dds", decodeDds, {".dds"}, "fuzz_dds"},
};

struct Sample {
  std::string name;
  Bytes bytes;
};

std::vector<Sample> samplesFor(const Decoder& d) {
  std::vector<Sample> samples;
  // Keyed by content, so a file present in both folders under different names is tested once.
  std::set<Bytes> seen;
  for (const std::filesystem::path& folder :
       {std::filesystem::path(MARIVELLE_FORMAT_FIXTURES),
        std::filesystem::path(MARIVELLE_FUZZ_CORPUS) / d.corpus}) {
    // With an error code a folder that is missing gives an empty loop instead of an exception;
    // SetUp then reports the shortage of samples.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      const std::string ext = entry.path().extension().string();
      if (std::find(d.extensions.begin(), d.extensions.end(), ext) == d.extensions.end()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      // The extra parentheses keep this from being parsed as a function declaration.
      Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (seen.insert(bytes).second) samples.push_back({entry.path().filename().string(), bytes});
    }
  }
  return samples;
}

class Damaged : public ::testing::TestWithParam<Decoder> {
 protected:
  // Runs before each test of the suite. A failed ASSERT here skips the test body, so later
  // failures come from the damage and not from a sample that was already refused badly.
  void SetUp() override {
    samples_ = samplesFor(GetParam());
    ASSERT_GE(samples_.size(), 5u) << "fixtures or seed corpus missing; run make_fixtures.py";
    for (const Sample& s : samples_) ASSERT_TRUE(keepsItsPromises(GetParam().decode, s.bytes));
  }
  std::vector<Sample> samples_;
};

// Stricter than SetUp, which also accepts a refusal: an undamaged sample has to decode.
TEST_P(Damaged, SamplesDecode) {
  for (const Sample& s : samples_)
    EXPECT_TRUE(decodeWith(GetParam().decode, s.bytes, smallLimits()).ok) << s.name;
}

TEST_P(Damaged, EveryCutIsRefusedOrDecoded) {
  for (const Sample& s : samples_) {
    for (std::size_t length = 0; length < s.bytes.size(); ++length) {
      // A new vector instead of a shortened one, so that a read past the cut leaves the allocation
      // instead of landing in spare capacity.
      const Bytes cut(s.bytes.begin(), s.bytes.begin() + length);
      ASSERT_TRUE(keepsItsPromises(GetParam().decode, cut)) << s.name << " cut to " << length;
    }
  }
}

TEST_P(Damaged, ChangedHeaderBytesAreRefusedOrDecoded) {
  for (const Sample& s : samples_) {
    // A bitmap's file header and its 124-byte info header end at 138, so 160 reaches into what
    // follows them.
    const std::size_t headerEnd = std::min<std::size_t>(s.bytes.size(), 160);
    for (std::size_t at = 0; at < headerEnd; ++at) {
      const std::uint8_t was = s.bytes[at];
      // The arithmetic is done in int and cut back to a byte below: 0xFF + 1 becomes 0 and 0 - 1
      // becomes 0xFF.
      for (const int value : {was ^ 0xFF, 0x00, 0xFF, was + 1, was - 1, 0x80, 0x7F, was ^ 0x20}) {
        Bytes changed = s.bytes;
        changed[at] = static_cast<std::uint8_t>(value);
        ASSERT_TRUE(keepsItsPromises(GetParam().decode, changed))
            << s.name << " byte " << at << " = " << value;
      }
    }
  }
}

TEST_P(Damaged, ExtremeFieldValuesAreRefusedOrDecoded) {
  for (const Sample& s : samples_) {
    const std::size_t headerEnd = std::min<std::size_t>(s.bytes.size(), 160);
    // Steps of two, because bitmap fields follow a two-byte magic: the width, for one, sits at
    // byte 18, which steps of four would miss. The bound keeps the four-byte write inside the
    // sample.
    for (std::size_t at = 0; at + 4 <= headerEnd; at += 2) {
      for (const std::uint32_t value : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x00010000u,
                                        0x0000FFFFu, 0x00001000u}) {
        Bytes changed = s.bytes;
        // Lowest byte first, as these formats store numbers: 0x00010000 is written as 00 00 01 00.
        for (int i = 0; i < 4; ++i) changed[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        ASSERT_TRUE(keepsItsPromises(GetParam().decode, changed))
            << s.name << " field at " << at << " = " << value;
      }
    }
  }
}

// Targa has no magic number: its header checks alone must keep noise out.
TEST_P(Damaged, RandomBytesAreRefused) {
  // The fixed seed gives the same noise on each run, so a reported number leads back to the same
  // bytes. Lengths run from 0 to 399.
  std::mt19937 random(20240601);
  for (int i = 0; i < 20000; ++i) {
    Bytes noise(random() % 400);
    for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random());
    const DecodeResult r = decodeWith(GetParam().decode, noise, smallLimits());
    ASSERT_FALSE(r.ok) << "noise number " << i << " decoded";
    ASSERT_FALSE(r.error.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(AllDecoders, Damaged, ::testing::ValuesIn(kDecoders),
                         [](const auto& info) { return std::string(info.param.name); });

struct HugeClaim {
  const char* name;
  DecodeFunction decode;
  Bytes file;
  friend void PrintTo(const HugeClaim& c, std::ostream* os) { *os << c.name; }
};

// 20000 x 20000 is within the default limits, so only the size of the data can stop these.
std::vector<HugeClaim> hugeClaims() {
  // That is 400 million pixels, or 1.6 GB once decoded, while each file carries 16 bytes after its
  // header.
  const std::uint32_t side = 20000;
  const auto bmp = [&](std::uint32_t bpp) {
    return ByteWriter().raw({'B', 'M'}).u32(0).u32(0).u32(54).u32(40).u32(side).u32(side)
        .u16(1).u16(bpp).u32(0).zeros(20).zeros(16);
  };
  // Run-length data may be shorter than the picture, so its size needs its own bound: a four-byte
  // packet covers at most 128 pixels, and 16 bytes at most 512.
  const auto tga = [&](unsigned type) {
    return ByteWriter().u8(0).u8(0).u8(type).zeros(9).u16(side).u16(side).u8(24).u8(0).zeros(16);
  };
  const auto dds = [&](std::uint32_t flags, std::uint32_t code, std::uint32_t bits) {
    return ByteWriter().raw({'D', 'D', 'S', ' '}).u32(124).u32(0x1007).u32(side).u32(side)
        .zeros(4 * 3 + 44).u32(32).u32(flags).u32(code).u32(bits)
        .u32(0xFF0000).u32(0xFF00).u32(0xFF).u32(0).zeros(20).zeros(16);
  };
  return {
      {"Bmp24", decodeBmp, bmp(24)},
      {"Bmp8", decodeBmp, bmp(8)},
      {"TgaUncompressed", decodeTga, tga(2)},
      {"TgaRunLength", decodeTga, tga(10)},
      {"DdsDxt1", decodeDds, dds(0x4, 0x31545844, 0)},
      {"DdsRgb32", decodeDds, dds(0x40, 0, 32)},
  };
}

class HugeClaims : public ::testing::TestWithParam<HugeClaim> {};

TEST_P(HugeClaims, AreRefusedBeforeAnythingLargeIsAllocated) {
  DecodedImage image;
  std::string error;
  bool ok = true;
  std::size_t largest = 0;
  {
    // Lives only around the decode, so allocations by the test framework are not counted; the
    // result must be read before it goes.
    AllocationProbe probe;
    ok = GetParam().decode(GetParam().file, DecodeLimits{}, &image, &error);
    largest = probe.largest();
  }
  EXPECT_FALSE(ok);
  // The reason matters: a refusal because of the limits would not show that the data size was
  // checked.
  EXPECT_NE(error.find("cut short"), std::string::npos) << error;
  // A buffer for one row, 20000 * 4 = 80,000 bytes, would still pass; one for the whole picture
  // would not.
  EXPECT_LT(largest, std::size_t{1} << 20);
}

INSTANTIATE_TEST_SUITE_P(DefaultLimits, HugeClaims, ::testing::ValuesIn(hugeClaims()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marivelle::pictures::testing
