// marivelle-render: its arguments, and its runs as a program.

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "app/picture_loading.h"
#include "platform/sqlite/sqlite_registry.h"
#include "settings/settings_store.h"
#include "tests/platform/run_program.h"
#include "tests/platform/store_files.h"
#include "tests/platform/temp_dir.h"
#include "tools/marivelle_render/frame_names.h"
#include "tools/marivelle_render/render_options.h"

namespace marivelle::render {
namespace {

using platform::testing::readFileBytes;
using platform::testing::runProgram;
using platform::testing::TempDir;

// Gives the options, or nothing when they are refused. The reason goes to the caller's string if
// there is one and is dropped otherwise; the help flag is dropped in either case, so help is
// tested by running the program.
std::optional<RenderOptions> parse(std::vector<std::string> args, std::string* error = nullptr) {
  std::string ignored;
  bool help = false;
  return parseRenderOptions(args, error ? error : &ignored, &help);
}

TEST(RenderToolOptions, ReadsEveryOption) {
  // Seed is written with an equals sign and the others with a space, so both spellings are read in
  // one line.
  const auto o =
      parse({"--size", "96x64", "--seed=7", "--step", "0.02", "--frames", "40", "--pictures", "/p",
             "--registry", "r.db", "--every", "5", "--out", "f-%05d.png"});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->width, 96);
  EXPECT_EQ(o->height, 64);
  EXPECT_EQ(o->seed, 7u);
  EXPECT_DOUBLE_EQ(o->step, 0.02);
  EXPECT_EQ(o->frames, 40);
  EXPECT_EQ(o->every, 5);
  EXPECT_EQ(o->pictures, "/p");
  EXPECT_EQ(o->registry, "r.db");

  const auto defaults = parse({"--out", "a.png"});
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->width, 320);
  EXPECT_EQ(defaults->height, 240);
  // No seed is kept apart from a seed of 0, which is a value a user may ask for.
  EXPECT_FALSE(defaults->seed);
  EXPECT_EQ(defaults->every, 0) << "only the last frame";
  EXPECT_EQ(parse({"--out", "f%d.png"})->every, 1) << "a pattern alone writes every frame";
}

TEST(RenderToolOptions, RefusesWhatItCannotUse) {
  // Each row breaks a rule. The numbers stand just outside their ranges or are not numbers
  // throughout, such as 0.1s and 2e3. Writing every second frame to a.png is refused because the
  // name has no place for a number, and --every 0 is refused although 0 is what the parsed options
  // hold when only the last frame is wanted. A name may hold one number pattern and no other
  // percent sign, so even the doubled %%d is turned down.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--frames", "3"},
      {"--out"},
      {"--out", ""},
      {"--size", "320", "--out", "a.png"},
      {"--size", "7x240", "--out", "a.png"},
      {"--size", "320x8193", "--out", "a.png"},
      {"--size", "-320x240", "--out", "a.png"},
      {"--seed", "-1", "--out", "a.png"},
      {"--seed", "4294967296", "--out", "a.png"},
      {"--step", "0", "--out", "a.png"},
      {"--step", "nan", "--out", "a.png"},
      {"--step", "11", "--out", "a.png"},
      {"--step", "0.1s", "--out", "a.png"},
      {"--frames", "0", "--out", "a.png"},
      {"--frames", "2e3", "--out", "a.png"},
      {"--every", "2", "--out", "a.png"},
      {"--every", "0", "--out", "f%d.png"},
      {"--out", "f%d%d.png"},
      {"--out", "f%s.png"},
      {"--out", "f%%d.png"},
      {"--out", "f%d-100%.png"},
      {"--out", "f%123d.png"},
      {"--out", "a.png", "--bogus"},
      {"a.png"},
      {"--overlay-format", "rgb", "--out", "a.png"},
      {"--overlay-out", "o.raw", "--out", "a.png"},
      {"--overlay-out", "o.raw", "--every", "2"},
      {"--overlay-out", "o.raw", "--overlay-format", "bgr"},
      {"--overlay-out", ""},
  };
  for (const auto& args : bad) {
    std::string error;
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_FALSE(parse(args, &error)) << joined;
    // A refusal without a reason would leave the user with nothing to read, so the message is
    // checked for every row.
    EXPECT_FALSE(error.empty()) << joined;
  }
}

TEST(RenderToolOptions, ReadsTheOverlayOptions) {
  // An overlay file is output enough: without --out the line is still valid, and the name for
  // window frames stays empty.
  const auto o = parse({"--overlay-out", "o.raw", "--overlay-format", "yuy2"});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->overlayOut, "o.raw");
  EXPECT_EQ(o->overlayFormat, OverlayKind::Yuy2);
  EXPECT_TRUE(o->out.empty());
  const auto defaults = parse({"--overlay-out=o.raw"});
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->overlayFormat, OverlayKind::Uyvy)
      << "the first format the display is asked for";
}

TEST(RenderToolOptions, NamesNumberedFrames) {
  struct Case {
    const char* pattern;
    int frame;
    const char* name;
  };
  // The width is a minimum, not a limit: %05d turns 7 into 00007, but %02d leaves 123 whole.
  // Without the leading 0 the padding is spaces, so %3d turns 5 into two spaces and a 5.
  const Case cases[] = {
      {"frame-%05d.png", 7, "frame-00007.png"},
      {"%d.png", 1234, "1234.png"},
      {"out/%3d", 5, "out/  5"},
      {"x%02dy", 123, "x123y"},
  };
  for (const Case& c : cases) {
    const auto names = FrameNames::parse(c.pattern);
    ASSERT_TRUE(names) << c.pattern;
    EXPECT_EQ(names->name(c.frame), c.name);
  }
}

// --- the program ---

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  // The exclusive-or comes before the multiplication, and the product wraps at 64 bits. The golden
  // value below depends on both.
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

// The RGB pixels of a PNG file; empty when it cannot be read.
std::vector<std::uint8_t> decodePng(const std::string& path, int* width = nullptr,
                                    int* height = nullptr) {
  png_image image{};
  // libpng's simplified reader wants the structure zeroed and its version set before the first
  // call.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // The format is set between the two calls: the first reads the header, and the buffer size below
  // follows from the format. A 96 x 64 picture then takes 96 * 64 * 3 = 18432 bytes, whatever
  // layout the file has.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows without gaps, which is what the pixel arithmetic of the tests
  // counts on.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  if (width) *width = static_cast<int>(image.width);
  if (height) *height = static_cast<int>(image.height);
  return pixels;
}

// Runs the built program as a process of its own and gives back its exit code and what it wrote.
// MARIVELLE_DEBUG is passed without a value; some tests compare standard error to the letter, so
// extra output would fail them.
platform::testing::ProgramResult render(const std::vector<std::string>& args) {
  return runProgram(MARIVELLE_RENDER_PATH, args, {{"MARIVELLE_DEBUG", std::nullopt}});
}

TEST(AppRunRender, TheSameArgumentsGiveTheSameFiles) {
  TempDir dir;
  const std::vector<std::string> common = {"--size", "120x90", "--seed",   "11",
                                           "--step", "0.05",   "--frames", "9"};
  for (const char* run : {"a", "b"}) {
    // Each run starts from a fresh copy, so the two command lines differ only in the names of
    // their files.
    auto args = common;
    args.insert(args.end(), {"--every", "3", "--out", dir.file(std::string(run) + "-%02d.png")});
    const auto result = render(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }
  for (const char* n : {"03", "06", "09"}) {
    const std::string a = readFileBytes(dir.file(std::string("a-") + n + ".png"));
    // Two files that could not be read would compare equal, so one of them is first shown to hold
    // something.
    ASSERT_FALSE(a.empty()) << n;
    EXPECT_EQ(a, readFileBytes(dir.file(std::string("b-") + n + ".png"))) << n;
  }
  // With 9 frames and every third one written, only 3, 6 and 9 may appear.
  EXPECT_FALSE(std::filesystem::exists(dir.file("a-01.png")));
  // A program that drew one still picture would pass the comparison above, so two frames of the
  // same run must differ.
  EXPECT_NE(readFileBytes(dir.file("a-03.png")), readFileBytes(dir.file("a-09.png")))
      << "the water moves";

  auto last = common;
  // Without a number in the name only the last frame is written. It has to equal frame 9 of the
  // numbered run byte for byte, so writing frames on the way must not disturb the water.
  last.insert(last.end(), {"--out", dir.file("last.png")});
  ASSERT_EQ(render(last).exitCode, 0);
  EXPECT_EQ(readFileBytes(dir.file("last.png")), readFileBytes(dir.file("a-09.png")));
}

TEST(AppRunRender, AShortSeededRunMatchesItsGoldenHash) {
  // The built-in pictures under 40 frames of water, the buttons of the first seconds over
  // them. A deliberate change of the engine, the buttons, the built-in pictures or their
  // decoding changes this value; update it from the message.
  constexpr std::uint64_t kGolden = 0x0a4276259dfa1d00;
  TempDir dir;
  const auto result = render({"--size", "96x64", "--seed", "7", "--step", "0.02", "--frames", "40",
                              "--out", dir.file("golden.png")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  int w = 0, h = 0;
  // The hash is taken over the decoded pixels and not over the file, so another way of compressing
  // the same picture leaves it alone.
  const auto pixels = decodePng(dir.file("golden.png"), &w, &h);
  // decodePng leaves the sizes untouched when it fails, so an unreadable file stops here with 0
  // and not with a puzzling hash.
  ASSERT_EQ(w, 96);
  ASSERT_EQ(h, 64);
  const std::uint64_t hash = fnv1a(pixels);
  EXPECT_EQ(hash, kGolden) << "the frame's pixels now hash to 0x" << std::hex << hash;
}

TEST(AppRunRender, ReadsAStoreWithoutChangingIt) {
  TempDir dir;
  const std::string db = dir.file("options.db");
  {
    // The store lives in a block of its own, so that it is closed before its bytes are noted and
    // before the program opens it.
    platform::SqliteRegistry store(db);
    const std::string key(settings::kRegistryKeyPath);
    store.createKey(key);
    const std::uint8_t off[1] = {0};
    store.setValue(key, "Rain", platform::kRegBinary, off);
    store.setValue(key, "Enable Wave", platform::kRegBinary, off);
    store.setValue(key, "Texture Change", platform::kRegBinary, off);
  }
  const std::string before = readFileBytes(db);
  // Both runs share the seed and the size, so the stored options are all that sets them apart.
  const std::vector<std::string> common = {"--size", "64x48", "--seed", "3", "--frames", "30"};
  auto calm = common;
  calm.insert(calm.end(), {"--registry", db, "--out", dir.file("calm.png")});
  auto stirred = common;
  stirred.insert(stirred.end(), {"--out", dir.file("stirred.png")});
  ASSERT_EQ(render(calm).exitCode, 0);
  ASSERT_EQ(render(stirred).exitCode, 0);
  // Compared after the runs, so anything the program wrote into the store would show.
  EXPECT_EQ(readFileBytes(db), before);

  // No rain, no sources, no change: the water stays flat and shows the first picture as it is.
  const auto flat = decodePng(dir.file("calm.png"));
  // An unreadable picture decodes to nothing, which would also differ from the stirred one, so
  // that is ruled out first.
  ASSERT_FALSE(flat.empty());
  EXPECT_NE(flat, decodePng(dir.file("stirred.png")));

  const auto missing = render({"--registry", dir.file("none.db"), "--out", dir.file("x.png")});
  // Exit code 1 is for a run that could not be done, as against 2 for arguments that are wrong in
  // themselves.
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("none.db"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.file("none.db"))) << "a missing store is not made";
}

TEST(AppRunRender, AStoreFileIsOnlyEverReadWhateverItHolds) {
  for (const auto& c : platform::testing::kFoundCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The store gets a folder of its own because the frame is written to the outer one; otherwise
    // the new f.png would turn up in the second listing.
    const std::string folder = dir.file("store");
    std::filesystem::create_directory(folder);
    const std::string db = folder + "/options.db";
    // The result is kept in a variable so that it lives until the end of the case, through the run
    // and the second listing.
    const auto held = platform::testing::makeFound(db, c.found);
    const auto before = platform::testing::listing(folder);
    const auto r =
        render({"--size", "32x24", "--frames", "2", "--registry", db, "--out", dir.file("f.png")});
    if (c.usable()) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      // A store that can be used must also be read without a word on standard error.
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.err, "marivelle-render: cannot read " + db + ": it " + c.problem + "\n");
    }
    // Nothing set aside, converted or made beside it: no log, no index, no copy.
    EXPECT_EQ(platform::testing::listing(folder), before);
  }
}

// A 24-bit Windows bitmap of w x h with a colour ramp.
std::string rampBitmap(int w, int h) {
  // Rows are padded to four bytes: 64 pixels take 192 and need no padding.
  const int row = (w * 3 + 3) / 4 * 4;
  const auto le = [](std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  std::string bmp = "BM";
  le(bmp, 54 + row * h, 4);
  le(bmp, 0, 4);
  le(bmp, 54, 4);
  le(bmp, 40, 4);
  le(bmp, static_cast<std::uint32_t>(w), 4);
  // A positive height means that the rows are stored from the bottom up, so the first row written
  // is the lowest on the screen and green grows upwards.
  le(bmp, static_cast<std::uint32_t>(h), 4);
  le(bmp, 1, 2);
  le(bmp, 24, 2);
  for (int i = 0; i < 6; ++i) le(bmp, 0, 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Blue grows from left to right: with a width of 64 it goes from 0 to 63 * 255 / 64 = 251.
      // Red is the same 128 everywhere, so no pixel of the ramp is black and a black bar can be
      // told from the picture.
      bmp += static_cast<char>(x * 255 / w);
      bmp += static_cast<char>(y * 255 / h);
      bmp += static_cast<char>(128);
    }
    bmp.append(static_cast<std::size_t>(row - w * 3), '\0');
  }
  return bmp;
}

TEST(AppRunRender, ShowsThePicturesOfTheFolderItIsGiven) {
  TempDir dir;
  const std::filesystem::path pictures = dir.path() / "pictures";
  std::filesystem::create_directory(pictures);
  platform::testing::writeFileBytes((pictures / "ramp.bmp").string(), rampBitmap(64, 48));
  // A file that is no picture lies beside the good one, and the run must still end with 0.
  platform::testing::writeFileBytes((pictures / "broken.jpg").string(), "not a picture");
  const std::vector<std::string> common = {"--size", "64x48", "--seed", "5", "--frames", "12"};
  auto own = common;
  own.insert(own.end(), {"--pictures", pictures.string(), "--out", dir.file("own.png")});
  auto builtIn = common;
  builtIn.insert(builtIn.end(), {"--out", dir.file("builtin.png")});
  const auto result = render(own);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  ASSERT_EQ(render(builtIn).exitCode, 0);
  EXPECT_NE(decodePng(dir.file("own.png")), decodePng(dir.file("builtin.png")));
}

TEST(AppRunRender, PlacesThePicturesAsItsStoresPictureFitSays) {
  // Flat water over a picture four times as wide as it is high on a 4:3 frame: stretched it
  // covers the frame, fitted it has bars above and below, filling it is cut at the sides.
  TempDir dir;
  const std::filesystem::path pictures = dir.path() / "pictures";
  std::filesystem::create_directory(pictures);
  platform::testing::writeFileBytes((pictures / "wide.bmp").string(), rampBitmap(64, 16));
  // Renders three frames with the given fit in a store of its own and returns the last one
  // decoded. Names carry the fit, so the three runs do not touch each other's files.
  const auto frameWithFit = [&](int fit) {
    const std::string db = dir.file("fit" + std::to_string(fit) + ".db");
    {
      platform::SqliteRegistry store(db);
      const std::string key(settings::kRegistryKeyPath);
      store.createKey(key);
      const std::uint8_t off[1] = {0}, chosen[1] = {static_cast<std::uint8_t>(fit)};
      // With rain, waves and picture changes switched off, the placing of the picture is what
      // differs between the frames.
      for (const char* name : {"Rain", "Enable Wave", "Texture Change"})
        store.setValue(key, name, platform::kRegBinary, off);
      store.setValue(key, "Picture Fit", platform::kRegBinary, chosen);
    }
    const std::string out = dir.file("fit" + std::to_string(fit) + ".png");
    const auto r = render({"--size", "64x48", "--frames", "3", "--registry", db, "--pictures",
                           pictures.string(), "--out", out});
    // A fatal assertion cannot be used in a function that returns a value. A failed run is noted
    // here, and an empty picture stops the test further down.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return decodePng(out);
  };
  const auto rgbAt = [](const std::vector<std::uint8_t>& rgb, int x, int y) {
    // The 64 is the width of the frames. Reading with at() throws on a position outside the
    // picture.
    const std::size_t at = (static_cast<std::size_t>(y) * 64 + x) * 3;
    return std::uint32_t{rgb.at(at)} << 16 | rgb.at(at + 1) << 8 | rgb.at(at + 2);
  };
  const auto stretched = frameWithFit(0), fitted = frameWithFit(1), filled = frameWithFit(2);
  ASSERT_FALSE(stretched.empty() || fitted.empty() || filled.empty());
  EXPECT_NE(rgbAt(stretched, 32, 0), 0u);
  EXPECT_EQ(rgbAt(fitted, 32, 0), 0u) << "a bar above";
  // Fitted, the 64 x 16 picture keeps its size on the 64 x 48 frame, which leaves 16 rows above
  // and 16 below; rows 0 and 47 lie in those bars and row 24 in the picture.
  EXPECT_EQ(rgbAt(fitted, 32, 47), 0u) << "a bar below";
  EXPECT_NE(rgbAt(fitted, 32, 24), 0u);
  EXPECT_NE(rgbAt(filled, 32, 0), 0u);
  // Blue rises from the ramp's left edge to its right: cut at the sides, the filled frame's
  // left edge is a third of the way in (the light on the water adds to both).
  EXPECT_GT(rgbAt(filled, 0, 24) & 0xFF, (rgbAt(stretched, 0, 24) & 0xFF) + 25);
}

// An overlay file: its header's fields and its rows.
struct OverlayFile {
  std::string format;
  // The pitch is the number of bytes from one row to the next, which may be more than the pixels
  // need.
  int width = 0, height = 0, pitch = 0;
  std::vector<std::uint8_t> rows;
};

// Reads one line of text, "overlay", format, width, height and pitch, followed by the raw rows.
// Gives nothing if the line is missing or malformed or if the size does not match.
std::optional<OverlayFile> readOverlay(const std::string& path) {
  const std::string bytes = readFileBytes(path);
  // Only the first newline ends the header; the same byte value may occur again among the pixels.
  const std::size_t end = bytes.find('\n');
  if (end == std::string::npos) return std::nullopt;
  OverlayFile f;
  std::istringstream header(bytes.substr(0, end));
  std::string word;
  if (!(header >> word >> f.format >> f.width >> f.height >> f.pitch) || word != "overlay")
    return std::nullopt;
  f.rows.assign(bytes.begin() + static_cast<std::ptrdiff_t>(end) + 1, bytes.end());
  // The rows must fill exactly pitch times height bytes, so a file cut short or with something
  // after it is refused, and the tests can index the rows by the header's sizes.
  if (f.rows.size() != static_cast<std::size_t>(f.pitch) * static_cast<std::size_t>(f.height))
    return std::nullopt;
  return f;
}

TEST(AppRunRender, WritesTheOverlayOfADesktopModeRunTheSameEveryTime) {
  TempDir dir;
  const std::vector<std::string> common = {"--size", "96x64", "--seed",   "7",
                                           "--step", "0.02",  "--frames", "30"};
  std::map<std::string, OverlayFile> overlays;
  for (const char* format : {"uyvy", "yuy2", "rgb"}) {
    for (const char* run : {"a", "b"}) {
      auto args = common;
      const std::string path = dir.file(std::string(format) + "-" + run + ".raw");
      args.insert(args.end(), {"--overlay-out", path, "--overlay-format", format});
      const auto result = render(args);
      ASSERT_EQ(result.exitCode, 0) << result.err;
      const std::optional<OverlayFile> file = readOverlay(path);
      ASSERT_TRUE(file) << format;
      EXPECT_EQ(file->format, format);
      EXPECT_EQ(file->width, 96);
      EXPECT_EQ(file->height, 64);
      // RGB takes four bytes a pixel and the two YUV formats take two, so a row of 96 needs at
      // least 384 or 192 bytes.
      EXPECT_GE(file->pitch, (std::string(format) == "rgb" ? 4 : 2) * 96);
      if (std::string(run) == "a") {
        // The first run is kept and the second compared with it, so "a" has to come before "b".
        // The kept files are used again below.
        overlays[format] = *file;
      } else {
        EXPECT_EQ(file->rows, overlays[format].rows) << format << ": same arguments, same bytes";
      }
    }
  }
  // The three are one frame: the YUV overlays are the formulas of the RGB one's pixels.
  const OverlayFile& rgb = overlays["rgb"];
  const OverlayFile& yuy2 = overlays["yuy2"];
  const OverlayFile& uyvy = overlays["uyvy"];
  for (int y = 0; y < 64; ++y) {
    // Four bytes of either YUV format hold two pixels, so the frame is walked in pairs. A pair
    // starts at 4 * x in the RGB rows and at 2 * x in the YUV rows.
    for (int x = 0; x < 96; x += 2) {
      const std::uint8_t* p0 = &rgb.rows[y * rgb.pitch + 4 * x];
      const std::uint8_t* p1 = p0 + 4;
      // U comes from the left pixel of the pair and V from the right one; they are not averaged.
      // The weights are in 128ths. Those of U and V each add up to 0 around 16384 = 128 * 128, so
      // any grey gives 128. White gives a brightness of 127 * 255 / 128 = 253, and U stays between
      // 16 and 239, so nothing needs clamping.
      const int y0 = (38 * p0[2] + 75 * p0[1] + 14 * p0[0]) >> 7,
                u = (16384 - 19 * p0[2] - 37 * p0[1] + 56 * p0[0]) >> 7;
      const int y1 = (38 * p1[2] + 75 * p1[1] + 14 * p1[0]) >> 7,
                v = (16384 + 55 * p1[2] - 46 * p1[1] - 9 * p1[0]) >> 7;
      const std::uint8_t* a = &yuy2.rows[y * yuy2.pitch + 2 * x];
      const std::uint8_t* b = &uyvy.rows[y * uyvy.pitch + 2 * x];
      // YUY2 puts the brightness first in each pair of bytes, UYVY the colour; the four values are
      // the same.
      ASSERT_EQ((std::vector<int>{a[0], a[1], a[2], a[3]}), (std::vector<int>{y0, u, y1, v}))
          << x << "," << y;
      ASSERT_EQ((std::vector<int>{b[0], b[1], b[2], b[3]}), (std::vector<int>{u, y0, v, y1}))
          << x << "," << y;
    }
  }
  // And the frame is the one window mode shows, where no button is drawn over it.
  auto window = common;
  window.insert(window.end(), {"--out", dir.file("window.png")});
  ASSERT_EQ(render(window).exitCode, 0);
  const std::vector<std::uint8_t> png = decodePng(dir.file("window.png"));
  // The size is checked before the loop below indexes the pixels.
  ASSERT_EQ(png.size(), 96u * 64u * 3u);
  // Rows 0 to 33 are compared; the lowest 30, where the buttons may be, are left out.
  for (int y = 0; y < 64 - 30; ++y)
    for (int x = 0; x < 96; ++x) {
      const std::uint8_t* o = &rgb.rows[y * rgb.pitch + 4 * x];
      const std::uint8_t* w = &png[(y * 96 + x) * 3];
      // The overlay stores blue first and the PNG was decoded with red first, so the overlay's
      // bytes are taken in reverse.
      ASSERT_EQ((std::vector<int>{o[2], o[1], o[0]}), (std::vector<int>{w[0], w[1], w[2]}))
          << x << "," << y;
    }
}

TEST(AppRunRender, BadArgumentsExitWithTwoAndSayWhy) {
  // A size of 3x3 is refused while the arguments are read, which gives 2 and prints the usage
  // after the reason.
  const auto bad = render({"--size", "3x3", "--out", "x.png"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("--size"), std::string::npos);
  EXPECT_NE(bad.err.find("Usage:"), std::string::npos);

  const auto help = render({"--help"});
  // Help that was asked for is not an error: it ends with 0 and goes to standard output, where the
  // messages above go to standard error.
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--every K"), std::string::npos);

  TempDir dir;
  // These arguments are well formed and fail only when the program tries to use them, so the exit
  // code is 1, as it is for the output path whose folders do not exist.
  const auto notAFolder =
      render({"--pictures", dir.file("nothing-here"), "--out", dir.file("x.png")});
  EXPECT_EQ(notAFolder.exitCode, 1);
  const auto unwritable = render({"--frames", "2", "--out", dir.file("no/such/dir/x.png")});
  EXPECT_EQ(unwritable.exitCode, 1);
  EXPECT_NE(unwritable.err.find("cannot create"), std::string::npos);
}

}  // namespace
}  // namespace marivelle::render
