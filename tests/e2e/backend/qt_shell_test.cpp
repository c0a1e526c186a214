/*
 * Checks the tray icon, its popup menu and the program icon without a desktop to show them on. The
 * shell reports back by posting messages to an owner window, so the tests trigger Qt's signals and
 * actions directly and then take messages from the window system until the owner's arrives.
 * Complaints go to a string stream handed to the shell, where their exact text and number can be
 * compared.
 */
#include "platform/qt/qt_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QSystemTrayIcon>

#include "platform/qt/qt_program_icon.h"
#include "platform/qt/qt_window_system.h"

namespace marivelle::platform {
namespace {

using namespace std::chrono_literals;

// On Qt's offscreen platform there is no status-area host: the shell's own logic runs, the
// tray itself is tested end to end.
class QtShellTest : public ::testing::Test {
 protected:
  QtShellTest() {
    owner = windows.createPopupWindow("owner", {0, 0, 64, 64}, [this](const Message& m) {
      return windows.defaultWindowProcedure(m);
    });
  }

  // The next message posted to the owner, taken within a generous bound.
  std::optional<Message> nextPosted(std::chrono::milliseconds bound = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    Message m;
    while (std::chrono::steady_clock::now() < deadline) {
      if (windows.peekMessage(&m, true)) {
        // Other messages are taken from the queue and dropped, so whatever else the window
        // receives cannot be mistaken for the shell's.
        if (m.window == owner && (m.message == kWmTrayNotify || m.message == kWmCommand)) return m;
        continue;
      }
      std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
  }
  // Whether anything of the shell's is posted within a short while.
  bool nothingPosted() { return !nextPosted(200ms).has_value(); }

  // The window system and the error stream come before the shell, which is built from both, so
  // they also outlive it.
  QtWindowSystem windows;
  std::ostringstream errors;
  QtShell shell{windows, errors};
  WindowHandle owner = 0;
};

TEST_F(QtShellTest, WithoutAHostItSaysSoOnceAndKeepsTheIconForWhenOneStarts) {
  // What follows holds only where no host is running, so the test stops here if there is one.
  ASSERT_FALSE(shell.trayAvailable());
  shell.removeTrayIcon(owner, kTrayIconId);  // none yet: no harm
  shell.addTrayIcon(owner, kTrayIconId, "Marivelle");
  shell.removeTrayIcon(owner, kTrayIconId);
  // Removing the icon forgets it altogether, so the next add starts afresh.
  EXPECT_EQ(shell.trayIcon(owner, kTrayIconId), nullptr);
  shell.addTrayIcon(owner, kTrayIconId, "Marivelle");
  // The icon was added twice, yet the whole output is a single line: the complaint is made once
  // for the shell, not once for each icon.
  EXPECT_EQ(
      errors.str(),
      "marivelle: no status-area host is running; the tray icon is not shown until one starts\n");

  const QSystemTrayIcon* icon = shell.trayIcon(owner, kTrayIconId);
  ASSERT_NE(icon, nullptr);
  // Visible here is what Qt was asked for. It stays set without a host, so the icon can appear
  // when one starts.
  EXPECT_TRUE(icon->isVisible());
  EXPECT_EQ(icon->toolTip(), "Marivelle");
  EXPECT_FALSE(icon->icon().isNull());
}

// What Qt reports of the icon becomes the mouse message the owner is told of; the rest is
// not passed on.
TEST_F(QtShellTest, TheIconsActivationsArePostedAsTheMouseMessages) {
  shell.addTrayIcon(owner, kTrayIconId, "Marivelle");
  QSystemTrayIcon* icon = shell.trayIcon(owner, kTrayIconId);
  ASSERT_NE(icon, nullptr);
  // An empty second field means that nothing may be posted. A left click arrives as the button
  // going down, but the menu click as the button coming up.
  const struct {
    QSystemTrayIcon::ActivationReason reason;
    std::optional<std::intptr_t> posted;
  } cases[] = {
      {QSystemTrayIcon::Trigger, kWmLButtonDown},
      {QSystemTrayIcon::Context, kWmRButtonUp},
      {QSystemTrayIcon::DoubleClick, std::nullopt},
      {QSystemTrayIcon::MiddleClick, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.reason));
    // With no host there is nothing to click, so the signal is emitted by hand.
    emit icon->activated(c.reason);
    if (!c.posted) {
      EXPECT_TRUE(nothingPosted());
      continue;
    }
    const std::optional<Message> m = nextPosted();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->message, kWmTrayNotify);
    // The icon's id travels in wParam and the mouse message in lParam, so the owner can tell which
    // icon was meant.
    EXPECT_EQ(m->wParam, kTrayIconId);
    EXPECT_EQ(m->lParam, *c.posted);
  }
}

TEST_F(QtShellTest, TheMenuHangsFromThePointWithItsItemsInOrderAndPostsTheChosenOne) {
  const std::vector<MenuItem> items{{kCommandPause, "Pause"},
                                    {kCommandMenuOptions, "Options"},
                                    {kCommandWindowMode, "Window Mode"},
                                    {kCommandMenuExit, "Exit"}};
  // The call returns while the menu is still open; the choice comes later as a message.
  shell.trackPopupMenu(items, {600, 500}, owner);
  QMenu* menu = shell.openMenu();
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> texts;
  for (const QAction* action : menu->actions()) texts.push_back(action->text().toStdString());
  EXPECT_EQ(texts, (std::vector<std::string>{"Pause", "Options", "Window Mode", "Exit"}));
  const QRect shown = menu->geometry();
  // The given point is the menu's bottom right corner, so the menu opens up and to the left.
  // Position plus size is used because QRect's right() and bottom() lie one pixel short of it.
  EXPECT_EQ(shown.x() + shown.width(), 600);
  EXPECT_EQ(shown.y() + shown.height(), 500);

  // The last item is Exit, so its command number must be the one in wParam.
  menu->actions().back()->trigger();
  const std::optional<Message> m = nextPosted();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->message, kWmCommand);
  EXPECT_EQ(m->wParam, 40007u);
  EXPECT_EQ(m->lParam, 0);

  // A second menu takes the place of one still open.
  shell.trackPopupMenu({{kCommandResume, "Resume"}}, {300, 300}, owner);
  QMenu* second = shell.openMenu();
  ASSERT_NE(second, nullptr);
  // The old pointer is only compared, not followed, since its menu has been replaced.
  EXPECT_NE(second, menu);
  ASSERT_EQ(second->actions().size(), 1);
  EXPECT_EQ(second->actions().front()->text(), "Resume");
  second->close();
  EXPECT_EQ(shell.openMenu(), nullptr);
  EXPECT_TRUE(nothingPosted()) << "a menu closed without a choice posts nothing";
}

TEST(QtProgramIcon, HoldsEverySizeItWasPaintedIn) {
  const QIcon icon = programIcon();
  std::vector<int> sides;
  for (const QSize& size : icon.availableSizes()) {
    EXPECT_EQ(size.width(), size.height());
    sides.push_back(size.width());
  }
  // Sorted first, so that the order in which the icon lists its sizes does not matter.
  std::sort(sides.begin(), sides.end());
  EXPECT_EQ(sides, (std::vector<int>{16, 22, 24, 32, 48, 64, 128, 256}));
  // The size a tray asks for is painted for it, not scaled from another.
  const QImage tray = icon.pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(tray.size(), QSize(22, 22));
  // The corner must be fully transparent and the middle fully opaque. The conversion to ARGB32
  // above gives each pixel an alpha value to read.
  EXPECT_EQ(qAlpha(tray.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(tray.pixel(11, 11)), 255);
}

}  // namespace
}  // namespace marivelle::platform
