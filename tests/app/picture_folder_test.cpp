// The pictures of a folder in a running program: a file that does not show never takes a
// turn (it is named once on standard error and the next one shows in its place), and the
// folder's changes while the program runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/ripple_app.h"
#include "settings/settings_store.h"
#include "tests/app/app_fixture.h"
#include "tests/platform/temp_dir.h"

namespace marivelle::app {
namespace {

using testing::Scripted;

// A 24-bit Windows bitmap of one colour (0xRRGGBB).
std::string solidBitmap(int w, int h, std::uint32_t rgb) {
  // Each bitmap row is padded to a multiple of four bytes: 8 pixels take 24 bytes and need none, 5
  // would take 15 and be padded to 16.
  const int row = (w * 3 + 3) / 4 * 4;
  std::string bmp = "BM";
  const auto le = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // The pixels start at byte 54, after a 14-byte file header and a 40-byte info header, so an 8 x
  // 6 picture makes a file of 54 + 24 * 6 = 198 bytes.
  le(54 + row * h, 4), le(0, 4), le(54, 4), le(40, 4), le(w, 4), le(h, 4), le(1, 2), le(24, 2);
  for (int i = 0; i < 6; ++i) le(0, 4);
  for (int y = 0; y < h; ++y) {
    // The low byte goes first, so 0xC02010 is written as 10 20 C0: blue, green, red, the order a
    // 24-bit bitmap wants.
    for (int x = 0; x < w; ++x) le(rgb, 3);
    bmp.append(static_cast<std::size_t>(row - w * 3), '\0');
  }
  return bmp;
}

void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Takes the middle pixel, for 8 x 6 the one at row 3, column 4. Pixels are four bytes with blue
// first, so the bytes are swapped back to give the same 0xRRGGBB that solidBitmap was called with.
std::uint32_t colourOf(const pictures::PictureImage& p) {
  const std::uint8_t* q = p.row(p.height / 2) + 4 * (p.width / 2);
  return std::uint32_t{q[2]} << 16 | q[1] << 8 | q[0];
}

// The app is built on the services kept in s, so it is declared after s and is destroyed before
// it. The steps a test schedules reach the running app through this object, which must therefore
// outlive run().
struct FolderRun {
  Scripted s{64, 48};
  std::unique_ptr<RippleApp> app;
  std::ostringstream notices;
  platform::testing::TempDir folder;

  FolderRun() {
    // A change as soon as each fade is over.
    const std::string key(settings::kRegistryKeyPath);
    s.platform.registry.createKey(key);
    const std::uint8_t zero[4] = {0, 0, 0, 0};
    s.platform.registry.setValue(key, "Texture Change Interval", platform::kRegBinary, zero);
    s.platform.notices = &notices;
  }
  // Sets the folder and the seed over whatever the caller passed. A failed start gives -1, so a
  // test that expects 0 fails on it as it does on a bad exit code.
  int run(RippleOptions options = {}) {
    options.pictureFolder = folder.path().string();
    options.seed = 1;
    s.services = std::make_unique<frame::PlatformServices>(s.platform.services("marivelle /s"));
    // The app is stored in the member before it starts, because the scheduled steps dereference it
    // while Execute is running.
    app = std::make_unique<RippleApp>(*s.services, std::move(options));
    if (gfx::failed(app->Startup())) return -1;
    return app->Execute();
  }
};

TEST(PictureFolder, AFileThatDoesNotShowIsNamedOnceAndTheNextShowsInItsTurn) {
  FolderRun r;
  write(r.folder.path() / "a.bmp", solidBitmap(8, 6, 0xC02010));
  write(r.folder.path() / "b.jpg", "Shopping: bread, milk, film for the camera.\n");
  write(r.folder.path() / "c.bmp", solidBitmap(8, 6, 0x1030D0));
  write(r.folder.path() / "d.png", "");
  std::set<std::uint32_t> shown;
  int changes = 0;
  std::uint8_t lastLevel = 0;
  for (int step = 1; step < 1400; ++step)
    r.s.at(step, [&] {
      if (!r.app->pictureCycle->picturesReady()) return;
      const pictures::FadePair& pair = r.app->pictureCycle->fadePair();
      shown.insert(colourOf(pair.from));
      shown.insert(colourOf(pair.to));
      // The level climbs during a fade, so a sample lower than the one before it means that a new
      // pair has begun: 255 then 0 adds one. The first sample is compared with 0 and cannot count.
      changes += pair.level < lastLevel;
      lastLevel = pair.level;
    });
  r.s.at(1400, [&] { r.s.pressEsc(); });
  RippleOptions options;
  options.waitForLoads = true;
  EXPECT_EQ(r.run(std::move(options)), 0);
  EXPECT_GE(changes, 4) << "the folder went round twice";
  EXPECT_EQ(shown, (std::set<std::uint32_t>{0xC02010, 0x1030D0}))
      << "only the two pictures, never a dark one";
  const std::string folder = r.folder.path().string();
  // The whole text is compared, so a second notice about either file on the later rounds would
  // fail here.
  EXPECT_EQ(r.notices.str(), "marivelle: skipping " + folder +
                                 "/b.jpg: not a JPEG picture (it holds text)\n" +
                                 "marivelle: skipping " + folder + "/d.png: empty file\n");
}

TEST(PictureFolder, FilesAddedAndRemovedWhileItRunsJoinAndLeaveTheCycle) {
  FolderRun r;
  constexpr std::uint32_t kRed = 0xC02010, kBlue = 0x1030D0, kGreen = 0x20B040;
  write(r.folder.path() / "a.bmp", solidBitmap(8, 6, kRed));
  write(r.folder.path() / "b.bmp", solidBitmap(8, 6, kBlue));
  platform::MemoryFolderWatch& watch = r.s.platform.folderWatch;
  struct Seen {
    int step;
    std::size_t pictures;
    std::uint32_t from, to;
    int level;
  };
  std::vector<Seen> seen;
  int added = 0, removed = 0;
  // The step is captured by value, since the callbacks run long after the loop has ended.
  for (int step = 1; step < 2600; ++step)
    r.s.at(step, [&, step] {
      if (step == 400) {
        write(r.folder.path() / "c.bmp", solidBitmap(8, 6, kGreen));
        // The file is written before the change is reported, so that a folder read in answer to
        // the report finds it.
        watch.reportChange();
        added = step;
      }
      if (step == 1500) {
        std::filesystem::remove(r.folder.path() / "c.bmp");
        watch.reportChange();
        removed = step;
      }
      if (!r.app->pictureCycle->picturesReady()) return;
      const pictures::FadePair& pair = r.app->pictureCycle->fadePair();
      seen.push_back({step, r.app->catalogue.pictureList.size(), colourOf(pair.from),
                      colourOf(pair.to), pair.level});
    });
  r.s.at(2600, [&] { r.s.pressEsc(); });
  RippleOptions options;
  options.waitForLoads = true;
  EXPECT_EQ(r.run(std::move(options)), 0);
  EXPECT_EQ(watch.watched(), r.folder.path().string());

  // Within a second of each change the catalogue follows it, and the fade on show then goes
  // on untouched: the same pair, one level further.
  std::vector<int> listedAt;
  // Neighbouring samples are compared, and only those where the number of listed pictures differs
  // are looked at.
  for (std::size_t i = 1; i < seen.size(); ++i) {
    if (seen[i].pictures == seen[i - 1].pictures) continue;
    listedAt.push_back(seen[i].step);
    EXPECT_EQ(seen[i].from, seen[i - 1].from);
    EXPECT_EQ(seen[i].to, seen[i - 1].to);
    // The cap covers a fade that had already ended: 254 goes to 255, and 255 stays there.
    EXPECT_EQ(seen[i].level, std::min(seen[i - 1].level + 1, 255));
  }
  // One change for the added file and one for the removed file. This must stop the test, because
  // the lines below read both entries.
  ASSERT_EQ(listedAt.size(), 2u);
  EXPECT_GT(listedAt[0], added);
  EXPECT_LE(listedAt[0], added + 100);
  EXPECT_GT(listedAt[1], removed);
  EXPECT_LE(listedAt[1], removed + 100);
  // The new picture comes in its turn, and once the folder lost it, no change shows it.
  bool green = false;
  for (const Seen& s : seen) {
    green = green || (s.step > listedAt[0] && s.step < removed && s.to == kGreen);
    // Level 1 marks a fade that has just begun. A fade to the green picture that was under way
    // when the file went may still finish, so later levels are not held against it.
    if (s.step > listedAt[1] && s.level == 1) {
      EXPECT_NE(s.to, kGreen) << "at step " << s.step;
    }
  }
  EXPECT_TRUE(green);
}

}  // namespace
}  // namespace marivelle::app
