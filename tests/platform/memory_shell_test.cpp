/*
 * Drives the in-memory shell without a desktop and checks what it posts to the window that owns a
 * tray icon or a menu. The shell shares one window system with the fixture: a simulated click or
 * menu choice puts a message in its queue, and posted() takes it out for comparison. A click
 * reaches the owner only while the icon has been added and a tray host is present, and a choice
 * only while a menu is open. Calls and menus are also kept on record, whether or not they had a
 * visible effect.
 */
#include "platform/memory/memory_shell.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/memory/memory_window_system.h"

namespace marivelle::platform {
namespace {

// The owner window and the queue the shell posts into, as the window procedure's tests
// use them.
class MemoryShellTest : public ::testing::Test {
 protected:
  MemoryShellTest() {
    // The window procedure does nothing, because the tests read messages straight from the queue
    // and never dispatch them.
    owner = windows.createPopupWindow("owner", {0, 0, 100, 100}, [](const Message&) { return 0; });
  }

  // Everything posted so far, in order.
  std::vector<Message> posted() {
    // Passing true takes each message off the queue, which lets the loop end and makes a later
    // call return only what was posted since.
    std::vector<Message> out;
    Message m;
    while (windows.peekMessage(&m, true)) out.push_back(m);
    return out;
  }

  static bool same(const Message& a, const Message& b) {
    return a.window == b.window && a.message == b.message && a.wParam == b.wParam &&
           a.lParam == b.lParam;
  }

  MemoryWindowSystem windows;
  // The shell is built on windows, so windows must be declared first; it then also outlives the
  // shell.
  MemoryShell shell{windows};
  WindowHandle owner = 0;
};

TEST_F(MemoryShellTest, ClicksOnTheIconArePostedToItsOwnerUntilItIsRemoved) {
  shell.addTrayIcon(owner, kTrayIconId, "Marivelle");
  ASSERT_TRUE(shell.iconShown());
  EXPECT_EQ(shell.icons(), (std::vector<MemoryShell::Icon>{{owner, kTrayIconId, "Marivelle"}}));

  ASSERT_TRUE(shell.pressIconLeft());
  ASSERT_TRUE(shell.clickIconRight());
  const std::vector<Message> messages = posted();
  ASSERT_EQ(messages.size(), 2u);
  // wParam carries the icon's id and lParam the mouse event: button down for the left press,
  // button up for the right click.
  EXPECT_TRUE(same(messages[0], {owner, kWmTrayNotify, kTrayIconId, kWmLButtonDown}));
  EXPECT_TRUE(same(messages[1], {owner, kWmTrayNotify, kTrayIconId, kWmRButtonUp}));
  // The comparisons above use the constant on both sides and would not notice if it changed; the
  // literal pins its value.
  EXPECT_EQ(messages[0].message, 1431u);

  // A second add is no second icon; a removal of one that is not there does no harm.
  shell.addTrayIcon(owner, kTrayIconId, "Marivelle");
  EXPECT_EQ(shell.icons().size(), 1u);
  shell.removeTrayIcon(owner, kTrayIconId);
  shell.removeTrayIcon(owner, kTrayIconId);
  EXPECT_FALSE(shell.iconShown());
  EXPECT_FALSE(shell.pressIconLeft());
  EXPECT_FALSE(shell.clickIconRight());
  EXPECT_TRUE(posted().empty());

  // Four calls were made and four are recorded, including the repeated add and the removal that
  // found nothing.
  const std::vector<MemoryShell::IconCall> calls{{true, owner, kTrayIconId, "Marivelle"},
                                               {true, owner, kTrayIconId, "Marivelle"},
                                               {false, owner, kTrayIconId, ""},
                                               {false, owner, kTrayIconId, ""}};
  EXPECT_EQ(shell.iconCalls(), calls);
}

TEST_F(MemoryShellTest, WithoutAHostTheIconIsRecordedButCannotBeClickedUntilOneStarts) {
  shell.setTrayHost(false);
  EXPECT_FALSE(shell.trayAvailable());
  shell.addTrayIcon(owner, kTrayIconId, "Marivelle");
  EXPECT_EQ(shell.iconCalls().size(), 1u);
  EXPECT_FALSE(shell.iconShown());
  EXPECT_FALSE(shell.pressIconLeft());
  EXPECT_TRUE(posted().empty());

  shell.setTrayHost(true);
  // The icon added while there was no host appears now, without a second call to addTrayIcon.
  EXPECT_TRUE(shell.iconShown());
  EXPECT_TRUE(shell.pressIconLeft());
  EXPECT_EQ(posted().size(), 1u);
}

TEST_F(MemoryShellTest, TheChosenMenuItemIsPostedAsACommandAndClosesTheMenu) {
  shell.setCursorPosition({700, 740});
  const std::vector<MenuItem> items{{kCommandResume, "Resume"},
                                    {kCommandMenuOptions, "Options"},
                                    {kCommandWindowMode, "Window Mode"},
                                    {kCommandMenuExit, "Exit"}};
  shell.trackPopupMenu(items, shell.cursorPosition(), owner);
  ASSERT_NE(shell.openMenu(), nullptr);
  EXPECT_EQ(shell.openMenu()->items, items);
  EXPECT_EQ(shell.openMenu()->at, (Point{700, 740}));
  EXPECT_EQ(shell.openMenu()->owner, owner);

  // A command the menu does not list is turned down, and the menu stays open for another choice.
  EXPECT_FALSE(shell.chooseMenuItem(kCommandPause)) << "not in this menu";
  ASSERT_NE(shell.openMenu(), nullptr);
  EXPECT_TRUE(posted().empty());

  ASSERT_TRUE(shell.chooseMenuItem(kCommandMenuExit));
  EXPECT_EQ(shell.openMenu(), nullptr);
  const std::vector<Message> messages = posted();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(same(messages[0], {owner, kWmCommand, 40007, 0}));
  EXPECT_FALSE(shell.chooseMenuItem(kCommandMenuExit)) << "the menu is closed";

  // A dismissed menu posts nothing; every menu shown stays on the record.
  shell.trackPopupMenu(items, {1, 2}, owner);
  shell.dismissMenu();
  EXPECT_FALSE(shell.chooseMenuItem(kCommandMenuOptions));
  EXPECT_TRUE(posted().empty());
  // One menu ended by a choice and one was dismissed; both still count.
  EXPECT_EQ(shell.menus().size(), 2u);
}

}  // namespace
}  // namespace marivelle::platform
