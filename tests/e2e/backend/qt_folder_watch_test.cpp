// The folder watch on the real file system: entries added, renamed and removed are seen,
// and a folder that comes into being after the watch began is found.
#include "platform/qt/qt_folder_watch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/platform/temp_dir.h"

namespace marivelle::platform {
namespace {

// Runs Qt's events until the condition holds, for ten seconds at most.
bool eventually(const std::function<bool()>& condition) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

TEST(QtFolderWatch, SeesEntriesComeGoAndMoveAndAFolderThatAppears) {
  testing::TempDir dir;
  const std::filesystem::path pictures = dir.path() / "pictures";
  QtFolderWatch watch;
  watch.watch(pictures.string());  // not there yet
  std::uint64_t before = watch.changes();
  std::filesystem::create_directory(pictures);
  EXPECT_TRUE(eventually([&] { return watch.changes() > before; })) << "the folder was found";

  const std::function<void()> steps[] = {
      [&] { std::ofstream(pictures / "a.png") << "x"; },
      [&] { std::filesystem::rename(pictures / "a.png", pictures / "b.png"); },
      [&] { std::filesystem::remove(pictures / "b.png"); },
  };
  for (const auto& step : steps) {
    before = watch.changes();
    step();
    EXPECT_TRUE(eventually([&] { return watch.changes() > before; }));
  }

  // Another folder: the first is no longer watched.
  watch.watch((dir.path() / "elsewhere").string());
  QCoreApplication::processEvents();
  before = watch.changes();
  std::ofstream(pictures / "c.png") << "x";
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(watch.changes(), before);
}

}  // namespace
}  // namespace marivelle::platform
