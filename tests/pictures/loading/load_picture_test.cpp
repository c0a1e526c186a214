/*
 * Checks what loadPicture leaves in a target the caller has allocated: the stretched picture on
 * success, the fallback colour and a reason on failure. Targets made by screen() start out filled
 * with 0x77, so bytes the loader leaves alone can be told from painted ones. Expected pictures are
 * built separately, by decoding the whole file and calling resamplePicture, and are compared byte
 * for byte. Tests that need the library fixtures skip themselves without them.
 */
#include "pictures/decoding/load_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pictures/decoding/builtin_pictures.h"
#include "pictures/decoding/picture_decoder.h"
#include "pictures/decoding/png_decoder.h"
#include "pictures/decoding/resampler.h"
#include "tests/pictures/loading/fixture_files.h"
#include "tests/platform/temp_dir.h"

namespace marivelle::pictures {
namespace {

using platform::testing::TempDir;
using testing::fixture;
using testing::fixturePath;

// A screen-size picture with a row tail, holding something other than the fallback.
PictureImage screen(int width, int height) {
  PictureImage image;
  // The 16 extra bytes make the pitch differ from the row's pixel bytes: 40 pixels take 160 bytes
  // but the pitch is 176. Code that confuses the two misplaces every row after the first.
  image.allocate(width, height, width * 4 + 16);
  std::fill(image.pixels.begin(), image.pixels.end(), 0x77);
  return image;
}

// rgb is 0xRRGGBB while pixels lie in memory as blue, green, red, 0xFF: 0x123456 must appear as 56
// 34 12 FF. The red comparison has no mask, so the top byte of rgb must be zero. Row tails are not
// looked at.
bool showsOnly(const PictureImage& image, std::uint32_t rgb) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.row(y) + 4 * x;
      if (p[0] != (rgb & 0xFF) || p[1] != ((rgb >> 8) & 0xFF) || p[2] != (rgb >> 16) ||
          p[3] != 0xFF)
        return false;
    }
  return true;
}

// The stream closes when the function returns, so the caller can read or resize the complete file
// straight away.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A way of putting something unreadable at a path. make is a plain function pointer, so its
// lambdas cannot capture. what also becomes part of the test's name, so it may hold only letters,
// digits and underscores.
struct UnreadableCase {
  const char* what;
  void (*make)(const std::string& path);
  friend void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.what; }
};

class UnreadablePicture : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadablePicture, ShowsTheFallbackColourAndSaysSo) {
  TempDir dir;
  const std::string path = dir.file("picture.jpg");
  GetParam().make(path);
  PictureImage image = screen(40, 30);
  // Kept from before the load, because a failed load has to repaint the existing buffer and leave
  // its layout as it was.
  const int pitch = image.pitch;
  std::string why;
  EXPECT_FALSE(loadPicture(path, &image, {}, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(image.width, 40);
  EXPECT_EQ(image.height, 30);
  EXPECT_EQ(image.pitch, pitch);
  EXPECT_TRUE(showsOnly(image, kUnreadablePictureColour));
}

// The cases fail at different points: nothing at the path, nothing in the file, no usable content,
// a path that is not a file, and a size over the limit. All must end in the same visible result.
INSTANTIATE_TEST_SUITE_P(
    Files, UnreadablePicture,
    ::testing::Values(UnreadableCase{"missing", [](const std::string&) {}},
                      UnreadableCase{"empty", [](const std::string& p) { writeFile(p, {}); }},
                      UnreadableCase{"garbage",
                                     [](const std::string& p) {
                                       // The fixed seed gives the same 5000 bytes on every run, so
                                       // a failure can be repeated.
                                       std::mt19937 random(5);
                                       std::vector<std::uint8_t> bytes(5000);
                                       for (auto& b : bytes)
                                         b = static_cast<std::uint8_t>(random());
                                       writeFile(p, bytes);
                                     }},
                      UnreadableCase{
                          "folder",
                          [](const std::string& p) { std::filesystem::create_directory(p); }},
                      UnreadableCase{"larger_than_the_cap",
                                     [](const std::string& p) {
                                       // A sparse file: refused by its size, never read.
                                       writeFile(p, {0xFF, 0xD8, 0xFF});
                                       // One byte past the limit tests its very edge. The file
                                       // still begins like a JPEG, so its opening bytes give no
                                       // reason to refuse it.
                                       std::filesystem::resize_file(p, kMaxPictureFileBytes + 1);
                                     }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(LoadPicture, UndecodableBytesShowTheFallbackColour) {
  PictureImage image = screen(8, 8);
  // The PNG signature is whole, so the bytes are recognised as PNG and the failure comes from
  // decoding the three stray bytes after it. No reason string is passed here, so failing must work
  // without one.
  const std::vector<std::uint8_t> bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3};
  EXPECT_FALSE(loadPicture(std::span<const std::uint8_t>(bytes), &image));
  EXPECT_TRUE(showsOnly(image, kUnreadablePictureColour));
}

TEST(LoadPicture, AFileIsStretchedToTheWholeTarget) {
  SKIP_WITHOUT_FIXTURES();
  DecodedImage decoded;
  std::string error;
  ASSERT_TRUE(decodePng(fixture("png_rgba8.png"), {}, &decoded, &error)) << error;

  // The shapes differ widely from one another, so a loader that kept the picture's proportions and
  // left bars could not match them all.
  for (const auto& [width, height] : {std::pair{13, 7}, std::pair{40, 9}, std::pair{5, 21}}) {
    PictureImage image = screen(width, height);
    PictureImage want = screen(width, height);
    ASSERT_TRUE(loadPicture(std::filesystem::path(fixturePath("png_rgba8.png")), &image));
    // Writing with the same pitch lines the rows up with the loaded picture. At width 13 the pitch
    // is 68: 52 bytes of pixels, then 16 of tail that must still be 0x77 in both.
    ASSERT_TRUE(resamplePicture(decoded, width, height, want.pitch, want.pixels.data()));
    EXPECT_EQ(image.pixels, want.pixels) << width << "x" << height;  // row tails included
  }
}

TEST(LoadPicture, BytesInMemoryLoadLikeAFile) {
  PictureImage image = screen(64, 48);
  ASSERT_TRUE(loadPicture(builtInPicture(kFirstBuiltInPicture), &image));
  EXPECT_FALSE(showsOnly(image, kUnreadablePictureColour));
  EXPECT_FALSE(showsOnly(image, 0x777777));
}

TEST(LoadPicture, LeavesATargetThatWasNeverAllocatedAlone) {
  // With no pixels allocated there is nowhere to paint even the fallback, so the load must fail
  // without giving the picture a size.
  PictureImage image;
  EXPECT_FALSE(loadPicture(builtInPicture(kFirstBuiltInPicture), &image));
  EXPECT_TRUE(image.empty());
  EXPECT_EQ(image.width, 0);

  PictureImage shortPitch;
  shortPitch.width = 10;
  shortPitch.height = 2;
  // Ten pixels need 40 bytes, so this pitch is one short, and the 78 bytes below are two such
  // rows. The target must be refused before anything is written, the fallback colour included.
  shortPitch.pitch = 39;
  shortPitch.pixels.assign(78, 0x77);
  EXPECT_FALSE(loadPicture(builtInPicture(kFirstBuiltInPicture), &shortPitch));
  EXPECT_TRUE(std::all_of(shortPitch.pixels.begin(), shortPitch.pixels.end(),
                          [](auto b) { return b == 0x77; }));
}

}  // namespace
}  // namespace marivelle::pictures

namespace marivelle::pictures {
namespace {

using testing::fixture;

// An empty file says so, whether read from the folder or handed over as bytes, and whichever
// decoder it would have gone to.
TEST(LoadPicture, AnEmptyFileSaysEmptyFile) {
  TempDir dir;
  const std::string path = dir.file("nothing.tga");
  // Opening for writing creates the file, and closing it at once leaves it at zero bytes.
  std::ofstream(path, std::ios::binary).close();
  PictureImage fromFile = screen(8, 8), fromBytes = screen(8, 8);
  std::string whyFile, whyBytes, whyDecode;
  EXPECT_FALSE(loadPicture(std::filesystem::path(path), &fromFile, {}, &whyFile));
  EXPECT_FALSE(loadPicture(std::span<const std::uint8_t>(), &fromBytes, {}, &whyBytes));
  DecodedImage image;
  EXPECT_FALSE(decodePicture({}, {}, &image, &whyDecode));
  EXPECT_EQ(whyFile, "empty file");
  EXPECT_EQ(whyBytes, "empty file");
  EXPECT_EQ(whyDecode, "empty file");
  EXPECT_TRUE(showsOnly(fromFile, kUnreadablePictureColour));
}

// A JPEG cut short with its end marker put back takes its turn as the fallback colour and
// says why, instead of showing grey where its data is missing.
TEST(LoadPicture, ATruncatedJpegShowsTheFallbackColour) {
  SKIP_WITHOUT_FIXTURES();
  auto bytes = fixture("jpeg_large.jpg");
  bytes.resize(bytes.size() / 2);
  // FF D9 is the JPEG end-of-image marker. With it the file finishes properly, so the missing half
  // has to be noticed inside the picture data.
  bytes.insert(bytes.end(), {0xFF, 0xD9});
  PictureImage image = screen(40, 30);
  std::string why;
  EXPECT_FALSE(loadPicture(std::span<const std::uint8_t>(bytes), &image, {}, &why));
  // Only part of the message is matched, so the wording around it may change.
  EXPECT_NE(why.find("premature end"), std::string::npos) << why;
  EXPECT_TRUE(showsOnly(image, kUnreadablePictureColour));
}

// Every sample file of every format (ours, the fuzzers' seeds and the library fixtures):
// stretched row by row as the loader does it, the same bytes as decoding the whole picture
// and stretching that, or both refused for the same reason.
std::vector<std::filesystem::path> sampleFiles() {
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> folders{MARIVELLE_FORMAT_FIXTURES};
  // The library fixtures are optional here: without them the test still runs on the other samples
  // instead of skipping.
  if (testing::fixturesAvailable()) folders.emplace_back(MARIVELLE_PICTURE_FIXTURES);
  for (const char* corpus : {"fuzz_bmp", "fuzz_tga", "fuzz_dds", "fuzz_jpeg", "fuzz_png"})
    folders.push_back(std::filesystem::path(MARIVELLE_FUZZ_CORPUS) / corpus);
  for (const auto& folder : folders) {
    // With an error code, a folder that cannot be opened yields no entries instead of throwing.
    // The minimum count in the test below catches samples lost that way.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
      if (entry.is_regular_file() && entry.path().extension() != ".bgrx" &&
          entry.path().filename() != "stamp")
        files.push_back(entry.path());
  }
  // Directory order is unspecified. Sorting makes runs visit the files in the same order, so the
  // first failure is the same one each time.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(StreamedResample, EverySampleFileLoadsAsItsWholeDecodeStretched) {
  const auto files = sampleFiles();
  ASSERT_GE(files.size(), 60u) << "sample files missing";
  for (const auto& path : files) {
    const auto bytes = testing::readBytes(path.string());
    // The sizes run from a large screen down to a single pixel, where the whole picture is
    // squeezed into one.
    for (const auto& [width, height] :
         {std::pair{640, 360}, std::pair{41, 23}, std::pair{13, 7}, std::pair{1, 1}}) {
      PictureImage loaded = screen(width, height), want = screen(width, height);
      std::string why, error;
      const bool shown = loadPicture(std::span<const std::uint8_t>(bytes), &loaded, {}, &why);
      DecodedImage whole;
      // The target size goes along because a decoder that can shrink may use it. Without it a JPEG
      // could be decoded at another scale than in the loader, and the stretched pixels would
      // differ.
      const bool decoded = decodePicture(bytes, {}, &whole, &error, width, height);
      // A file that both paths refuse passes too, as long as the reasons below agree, so damaged
      // samples are useful here.
      ASSERT_EQ(shown, decoded) << path << ": " << why << " / " << error;
      if (decoded) {
        ASSERT_TRUE(resamplePicture(whole, width, height, want.pitch, want.pixels.data()));
        ASSERT_EQ(loaded.pixels, want.pixels) << path << " at " << width << "x" << height;
      } else {
        ASSERT_EQ(why, error) << path;
      }
    }
  }
}

}  // namespace
}  // namespace marivelle::pictures
