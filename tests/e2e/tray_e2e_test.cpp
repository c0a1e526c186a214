// The status-area icon and its menu on a real X server with a real tray host (trayer): the
// icon is docked in the host, a left press and a right click on it come back to the owner
// as notifications, the menu opens with its bottom-right corner at the pointer and its
// items in order, and choosing "Exit" posts 40007. Without a host the program says so in one
// line, goes on, and docks its icon once a host starts.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harness/child_process.h"
#include "harness/scratch_folder.h"
#include "harness/x_display.h"

namespace marivelle::e2e {

using namespace harness;

namespace {

// Generous: a loaded two-core machine runs these beside everything else.
constexpr Milliseconds kBound = 30s;

const std::string kNoHostLine =
    "marivelle: no status-area host is running; the tray icon is not shown until one starts\n";

// Our own connection to the test's server, to ask it what xdotool and xwininfo cannot say
// in one line: who owns the tray, whose a window is, which top-level holds it.
class XQuery {
 public:
  explicit XQuery(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {}
  ~XQuery() { xcb_disconnect(c_); }
  bool ok() const { return xcb_connection_has_error(c_) == 0; }

  // The window that owns the tray selection of screen 0; 0 while no host runs.
  XWindow trayOwner() const {
    const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection), nullptr);
    const XWindow owner = reply != nullptr ? reply->owner : 0;
    std::free(reply);
    return owner;
  }

  // The ancestor of `window` that is a child of the root (the window itself for a
  // top-level); 0 when it is gone.
  XWindow topLevel(XWindow window) const {
    for (int depth = 0; depth < 64; ++depth) {
      xcb_query_tree_reply_t* tree =
          xcb_query_tree_reply(c_, xcb_query_tree(c_, static_cast<xcb_window_t>(window)), nullptr);
      if (tree == nullptr) return 0;
      const XWindow parent = tree->parent, root = tree->root;
      std::free(tree);
      if (parent == root) return window;
      window = parent;
    }
    return 0;
  }

  std::optional<pid_t> pidOf(XWindow window) const {
    const xcb_atom_t name = atom("_NET_WM_PID");
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c_,
        xcb_get_property(c_, 0, static_cast<xcb_window_t>(window), name, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    std::optional<pid_t> pid;
    if (reply != nullptr && xcb_get_property_value_length(reply) == 4) {
      std::uint32_t value = 0;
      std::memcpy(&value, xcb_get_property_value(reply), 4);
      pid = static_cast<pid_t>(value);
    }
    std::free(reply);
    return pid;
  }

 private:
  xcb_atom_t atom(const char* name) const {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t value =
        reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return value;
  }

  xcb_connection_t* c_;
};

class TrayE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdpyinfo", "xdotool", "trayer"})
      if (findInPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    folder_ = ScratchFolder::make("tray");
    ASSERT_TRUE(folder_);
    scratch_ = folder_->path();
    std::string why;
    display_ = VirtualDisplay::start(&why);
    ASSERT_TRUE(display_) << why;
    query_ = std::make_unique<XQuery>(display_->name());
    ASSERT_TRUE(query_->ok());
  }

  void TearDown() override {
    probe_.reset();
    trayer_.reset();
    query_.reset();
    display_.reset();
    folder_.reset();
  }

  // Nothing of the desktop the tests run in reaches the probe, the session bus included:
  // the icon goes to the X server's tray, not to a notifier host of the desktop around.
  Environment environment() const {
    return folder_->isolatedEnvironment({{"DISPLAY", display_->name()}});
  }

  void startTrayer() {
    trayer_ = ChildProcess::start(
        findInPath("trayer"),
        {"--edge", "bottom", "--align", "right", "--height", "24", "--widthtype", "request"},
        environment());
    ASSERT_TRUE(trayer_);
    ASSERT_TRUE(waitUntil([&] { return query_->trayOwner() != 0; }, kBound))
        << "trayer took no tray";
  }

  void startProbe() {
    probe_ = ChildProcess::start(MARIVELLE_E2E_TRAY_PROBE, {}, environment(), outPath(), errPath());
    ASSERT_TRUE(probe_);
    ASSERT_TRUE(waitForLine("ready")) << output() << errors();
  }

  std::string outPath() const { return (scratch_ / "probe.out").string(); }
  std::string errPath() const { return (scratch_ / "probe.err").string(); }
  std::string output() const { return readFile(outPath()); }
  std::string errors() const { return readFile(errPath()); }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(output());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  bool hasLine(const std::string& wanted) const {
    for (const std::string& line : lines())
      if (line == wanted) return true;
    return false;
  }
  bool waitForLine(const std::string& wanted) const {
    return waitUntil([&] { return hasLine(wanted); }, kBound);
  }
  // The words of every line that starts with `word`, in order.
  std::vector<std::vector<std::string>> linesStartingWith(const std::string& word) const {
    std::vector<std::vector<std::string>> out;
    for (const std::string& line : lines()) {
      std::istringstream in(line);
      std::vector<std::string> words;
      for (std::string w; in >> w;) words.push_back(w);
      if (!words.empty() && words[0] == word) out.push_back(words);
    }
    return out;
  }

  // The probe's window docked in the host: one of its visible windows that lives inside a
  // top-level of trayer.
  XWindow dockedIcon() const {
    for (const XWindow w : display_->visibleWindowsOf(probe_->pid())) {
      const XWindow top = query_->topLevel(w);
      if (top != 0 && top != w && query_->pidOf(top) == trayer_->pid()) return w;
    }
    return 0;
  }
  // The probe's visible top-levels: its menu, while one is open (the owner stays hidden).
  std::vector<XWindow> visibleTopLevels() const {
    std::vector<XWindow> out;
    for (const XWindow w : display_->visibleWindowsOf(probe_->pid()))
      if (query_->topLevel(w) == w) out.push_back(w);
    return out;
  }

  bool xdotool(const std::vector<std::string>& args) const {
    const ToolResult r = runTool(findInPath("xdotool"), args, {{"DISPLAY", display_->name()}});
    return r.status && r.status->code == 0;
  }
  bool clickOnWindow(XWindow window, int button) const {
    return xdotool({"mousemove", "--window", std::to_string(window), "8", "8", "click",
                    std::to_string(button)});
  }

  std::unique_ptr<ScratchFolder> folder_;
  std::filesystem::path scratch_;
  std::unique_ptr<VirtualDisplay> display_;
  std::unique_ptr<XQuery> query_;
  std::unique_ptr<ChildProcess> trayer_;
  std::unique_ptr<ChildProcess> probe_;
};

TEST_F(TrayE2e, TheIconDocksAndItsClicksAndMenuComeBackToTheOwner) {
  startTrayer();
  startProbe();
  XWindow icon = 0;
  ASSERT_TRUE(waitUntil([&] { return (icon = dockedIcon()) != 0; }, kBound))
      << "no icon docked in the tray";
  EXPECT_EQ(errors(), "") << "a host runs: nothing to say";

  ASSERT_TRUE(clickOnWindow(icon, 1));
  ASSERT_TRUE(waitForLine("tray 555 513")) << output();  // kWmLButtonDown
  EXPECT_TRUE(visibleTopLevels().empty()) << "a left press opens no menu";

  ASSERT_TRUE(clickOnWindow(icon, 3));
  ASSERT_TRUE(waitForLine("tray 555 517")) << output();  // kWmRButtonUp
  ASSERT_TRUE(waitUntil([&] { return linesStartingWith("item").size() == 4; }, kBound)) << output();
  const auto cursor = linesStartingWith("cursor");
  ASSERT_EQ(cursor.size(), 1u);
  const int cursorX = std::stoi(cursor[0][1]), cursorY = std::stoi(cursor[0][2]);

  // The items, top to bottom, in the order the program gave them.
  const auto items = linesStartingWith("item");
  std::vector<std::string> texts;
  for (const auto& item : items) {
    std::string text;
    for (std::size_t i = 3; i < item.size(); ++i) text += (i > 3 ? " " : "") + item[i];
    texts.push_back(text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Pause", "Options", "Window Mode", "Exit"}));
  for (std::size_t i = 1; i < items.size(); ++i)
    EXPECT_GT(std::stoi(items[i][2]), std::stoi(items[i - 1][2]));

  // On the screen: the menu's bottom-right corner is at the pointer.
  std::optional<WindowGeometry> menu;
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::vector<XWindow> shown = visibleTopLevels();
        if (shown.size() == 1) menu = display_->geometry(shown[0]);
        return menu.has_value();
      },
      kBound))
      << "no menu window on the screen";
  EXPECT_EQ(menu->x + menu->width, cursorX);
  EXPECT_EQ(menu->y + menu->height, cursorY);

  const auto& exitItem = items.back();
  ASSERT_TRUE(xdotool({"mousemove", exitItem[1], exitItem[2], "click", "1"}));
  ASSERT_TRUE(waitForLine("command 40007")) << output();
  EXPECT_EQ(linesStartingWith("command").size(), 1u) << output();
  const auto status = probe_->waitForExit(kBound);
  ASSERT_TRUE(status) << "the probe did not end after Exit";
  EXPECT_EQ(status->code, 0) << errors();
}

TEST_F(TrayE2e, WithoutAHostItSaysSoOnceGoesOnAndDocksWhenAHostStarts) {
  ASSERT_EQ(query_->trayOwner(), 0u);
  startProbe();
  // The probe added its icon twice (added, taken away, added again): one line all the same.
  ASSERT_TRUE(waitUntil([&] { return !errors().empty(); }, kBound));
  EXPECT_EQ(errors(), kNoHostLine);
  EXPECT_TRUE(probe_->running());

  startTrayer();
  XWindow icon = 0;
  ASSERT_TRUE(waitUntil([&] { return (icon = dockedIcon()) != 0; }, kBound))
      << "the icon never docked";
  ASSERT_TRUE(clickOnWindow(icon, 1));
  ASSERT_TRUE(waitForLine("tray 555 513")) << output();

  probe_->sendSignal(SIGTERM);
  const auto status = probe_->waitForExit(kBound);
  ASSERT_TRUE(status) << "still running after SIGTERM";
  EXPECT_EQ(status->signal, 0);
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(errors(), kNoHostLine);
}

}  // namespace
}  // namespace marivelle::e2e
