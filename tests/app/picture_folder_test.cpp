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
#include "tests/app/app_fixture.h"
#include "tests/platform/temp_dir.h"

namespace marivelle::app {
namespace {

using testing::Scripted;

// A 24-bit Windows bitmap of one colour (0xRRGGBB).
std::string solidBitmap(int w, int h, std::uint32_t rgb) {
  const int row = (w * 3 + 3) / 4 * 4;
  std::string bmp = "BM";
  const auto le = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  le(54 + row * h, 4), le(0, 4), le(54, 4), le(40, 4), le(w, 4), le(h, 4), le(1, 2), le(24, 2);
  for (int i = 0; i < 6; ++i) le(0, 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) le(rgb, 3);
    bmp.append(static_cast<std::size_t>(row - w * 3), '\0');
  }
  return bmp;
}

void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::uint32_t colourOf(const pictures::PictureImage& p) {
  const std::uint8_t* q = p.row(p.height / 2) + 4 * (p.width / 2);
  return std::uint32_t{q[2]} << 16 | q[1] << 8 | q[0];
}

struct FolderRun {
  Scripted s{64, 48};
  std::unique_ptr<RippleApp> app;
  std::ostringstream notices;
  platform::testing::TempDir folder;

  FolderRun() {
    // A change as soon as each fade is over.
    s.platform.registry.createKey("Software\\Korrin\\Marivelle");
    const std::uint8_t zero[4] = {0, 0, 0, 0};
    s.platform.registry.setValue("Software\\Korrin\\Marivelle", "Texture Change Interval",
                                 platform::kRegBinary, zero);
    s.platform.notices = &notices;
  }
  int run(RippleOptions options = {}) {
    options.pictureFolder = folder.path().string();
    options.seed = 1;
    s.services = std::make_unique<frame::PlatformServices>(s.platform.services("marivelle /s"));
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
  EXPECT_EQ(r.notices.str(), "marivelle: skipping " + folder +
                                 "/b.jpg: not a JPEG picture (it holds text)\n" +
                                 "marivelle: skipping " + folder + "/d.png: empty file\n");
}

}  // namespace
}  // namespace marivelle::app
