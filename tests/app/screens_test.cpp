// The program on the screens people have: several monitors, HiDPI, screens that change
// while it runs, and what the buttons and the screen's notice do around that.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/picture_loading.h"
#include "app/ripple_app.h"
#include "settings/settings_store.h"
#include "tests/app/app_fixture.h"

namespace marivelle::app {
namespace {

using platform::DisplayDevice;
using platform::Rect;
using testing::Scripted;

DisplayDevice screen(Rect rect, bool primary, double scale = 1) {
  DisplayDevice d;
  d.name = primary ? "MAIN" : "SIDE";
  d.attachedToDesktop = true;
  d.primary = primary;
  d.desktopRect = rect;
  d.scale = scale;
  return d;
}

ui::Rect rectOf(const ui::Widget& w) {
  return w.absoluteRect();
}

// The application run on the in-memory screens with actions at chosen steps, kept for a
// look at what it made.
struct ScreensRun {
  explicit ScreensRun(std::vector<DisplayDevice> screens) {
    s.platform.windows.setDisplayDevices(std::move(screens));
  }
  int run(const std::string& commandLine = "marivelle /s") {
    s.services = std::make_unique<frame::PlatformServices>(s.platform.services(commandLine));
    RippleOptions options;
    options.seed = 5;
    options.waitForLoads = true;
    // The program's own decoding, noting the screens each picture was placed on.
    options.loader = [this, real = programPictureLoader(nullptr, nullptr)](
                         const pictures::PictureSource& source, pictures::PictureImage& target) {
      placedOn.push_back(source.placement.screens);
      return real(source, target);
    };
    app = std::make_unique<RippleApp>(*s.services, std::move(options));
    if (gfx::failed(app->Startup())) return -1;
    return app->Execute();
  }
  void mouse(std::uint32_t message, int x, int y) {
    s.platform.windows.postMessage({s.window(), message, 0, platform::makePointParam(x, y)});
  }
  void click(int x, int y) {
    mouse(platform::kWmMouseMove, x, y);
    mouse(platform::kWmLButtonDown, x, y);
    mouse(platform::kWmLButtonUp, x, y);
  }
  std::vector<std::size_t> fontDotsPerInch() const {
    std::vector<std::size_t> out;
    for (const platform::FontDescription& d : s.platform.fonts.requests())
      out.push_back(static_cast<std::size_t>(d.dotsPerInchY));
    return out;
  }

  Scripted s{1, 1};
  std::unique_ptr<RippleApp> app;
  std::vector<std::vector<pictures::PictureRect>> placedOn;  // at every picture decoded
};

// The water covers every screen, one cell per device pixel whatever the scale, and the
// buttons stand at the primary's bottom right at its scale; when the screens change, all
// of it follows.
TEST(AppScreens, TheWindowCoversEveryScreenAndTheButtonsFollowThePrimaryAndItsScale) {
  // A primary at a scale of 2 with a smaller screen on its left, then the left one gone
  // and the primary at a scale of 1.
  ScreensRun r({screen({-640, 120, 0, 600}, false, 2), screen({0, 0, 800, 600}, true, 2)});
  struct Seen {
    Rect window;
    int frameWidth = 0, frameHeight = 0;
    ui::Rect option, exit;
    int bevel = 0;
    double atlasScale = 0;
  };
  std::vector<Seen> seen;
  const auto look = [&] {
    const platform::PresentedFrame frame = r.s.presenter().lastFrame();
    seen.push_back({r.s.platform.windows.window(r.s.window())->rect, frame.width, frame.height,
                    rectOf(*r.app->optionButton), rectOf(*r.app->exitButton),
                    r.app->exitButton->bevelBorder, r.app->font->atlasScale()});
  };
  std::vector<std::vector<pictures::PictureRect>> placedBefore;
  r.s.at(5, [&] {
    look();
    placedBefore = r.placedOn;
  });
  r.s.at(6, [&] { r.s.platform.windows.changeDisplayDevices({screen({0, 0, 1024, 768}, true)}); });
  r.s.at(10, look);
  r.s.at(12, [&] { r.s.pressEsc(); });
  ASSERT_EQ(r.run(), 0);
  ASSERT_EQ(seen.size(), 2u);

  EXPECT_EQ(seen[0].window, (Rect{-640, 0, 800, 600}));
  EXPECT_EQ(seen[0].frameWidth, 1440) << "one cell per device pixel, not per logical one";
  EXPECT_EQ(seen[0].frameHeight, 600);
  // The primary starts 640 pixels into the window; its buttons are twice the size.
  EXPECT_EQ(seen[0].option,
            (ui::Rect{640 + 800 - 750, 600 - 60, 640 + 800 - 750 + 240, 600 - 60 + 44}));
  EXPECT_EQ(seen[0].exit,
            (ui::Rect{640 + 800 - 250, 600 - 60, 640 + 800 - 250 + 240, 600 - 60 + 44}));
  EXPECT_EQ(seen[0].bevel, 4);
  EXPECT_EQ(seen[0].atlasScale, 2.0);
  // Each monitor has the picture in its own part of the window, the primary first.
  ASSERT_FALSE(placedBefore.empty());
  for (const auto& screens : placedBefore)
    EXPECT_EQ(screens,
              (std::vector<pictures::PictureRect>{{640, 0, 800, 600}, {0, 120, 640, 480}}));
  ASSERT_GT(r.placedOn.size(), placedBefore.size())
      << "the pictures were made anew for the new screens";
  EXPECT_TRUE(r.placedOn.back().empty()) << "one screen is all of the picture";

  EXPECT_EQ(seen[1].window, (Rect{0, 0, 1024, 768}));
  EXPECT_EQ(seen[1].frameWidth, 1024);
  EXPECT_EQ(seen[1].frameHeight, 768);
  EXPECT_EQ(seen[1].option, (ui::Rect{1024 - 375, 768 - 30, 1024 - 375 + 120, 768 - 30 + 22}));
  EXPECT_EQ(seen[1].bevel, 2);
  EXPECT_EQ(seen[1].atlasScale, 1.0);
  // The captions are rasterised at the screen's resolution, not magnified: twice the dots
  // per inch at a scale of 2, and again at 1 once the screens changed.
  EXPECT_EQ(r.fontDotsPerInch(), (std::vector<std::size_t>{192, 96}));
}

TEST(AppScreens, ComingBackFromDesktopModeNoButtonIsLitOrPressed) {
  ScreensRun r({screen({0, 0, 640, 480}, true)});
  // The Desktop Mode button's centre: the pointer rests on it as it hides the window.
  const int x = 640 - 250 + 60, y = 480 - 19;
  r.s.at(5, [&] { r.mouse(platform::kWmMouseMove, x, y); });
  r.s.at(60, [&] { r.click(x, y); });
  r.s.at(70, [&] { r.s.platform.shell.pressIconLeft(); });
  ui::Button* lit = nullptr;
  r.s.at(61, [&] {
    lit = r.app->desktopModeButton.get();
    EXPECT_TRUE(lit->hovered);
  });
  bool hovered = true;
  float level = 0;
  r.s.at(72, [&] {
    hovered = r.app->desktopModeButton->hovered;
    level = r.app->desktopModeButton->level;
  });
  r.s.at(75, [&] { r.s.pressEsc(); });
  ASSERT_EQ(r.run(), 0);
  ASSERT_NE(lit, nullptr);
  EXPECT_EQ(r.s.platform.windows.window(r.s.window())->showCalls,
            (std::vector<bool>{true, false, true}));
  EXPECT_FALSE(hovered);
  EXPECT_LT(level, 0.6f) << "back from its lit level";
}

// Whenever the program stays in (or comes back to) window mode for want of a status-area
// host, it says why on the screen, above the buttons, for a while, each time.
TEST(AppScreens, WithoutAStatusAreaHostTheScreenSaysWhyTheWindowStays) {
  enum class Way { Button, StoredDesktopMode, HostGoes };
  const struct {
    const char* name;
    Way way;
    std::string_view text;
  } cases[] = {
      {"Desktop Mode pressed", Way::Button, kNoTrayNotice},
      {"a start in the stored desktop mode", Way::StoredDesktopMode, kNoTrayNotice},
      {"the host gone during desktop mode", Way::HostGoes, kTrayGoneNotice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScreensRun r({screen({0, 0, 1600, 1200}, true, 2)});
    if (c.way == Way::Button) r.s.platform.shell.setTrayHost(false);
    if (c.way != Way::Button) {
      const std::uint8_t on[1] = {1};
      r.s.platform.registry.createKey(settings::kRegistryKeyPath);
      r.s.platform.registry.setValue(settings::kRegistryKeyPath, "Overlay", platform::kRegBinary,
                                     on);
    }
    if (c.way == Way::StoredDesktopMode) r.s.platform.shell.setTrayHost(false);
    // Paused, so that only the notice changes what is shown there.
    r.s.at(2, [&] { r.s.platform.windows.postMessage({r.s.window(), platform::kWmChar, 'p', 0}); });
    // The Desktop Mode button at a scale of 2.
    if (c.way == Way::Button) r.s.at(5, [&] { r.click(1600 - 500 + 120, 1200 - 40); });
    if (c.way == Way::HostGoes) r.s.at(5, [&] { r.s.platform.shell.setTrayHost(false); });
    int shownAt = 0;
    ui::Rect where;
    std::string text;
    std::uint32_t pixelDuring = 0, pixelAfter = 0;
    for (int step = 6; step < 300; ++step)
      r.s.at(step, [&, step] {
        if (shownAt != 0 || !r.app->notice || !r.app->notice->showing()) return;
        shownAt = step;
        where = rectOf(*r.app->notice);
        text = r.app->notice->label->text;
      });
    // In the notice's right margin, where its face shows.
    r.s.at(320, [&] { pixelDuring = r.s.presenter().pixel(1580, 1100); });
    bool shownLater = true;
    // Eight seconds on show, from at most the third second on.
    r.s.at(1150, [&] {
      shownLater = r.app->notice && r.app->notice->showing();
      pixelAfter = r.s.presenter().pixel(1580, 1100);
    });
    r.s.at(1151, [&] { r.s.pressEsc(); });
    ASSERT_EQ(r.run(), 0);
    ASSERT_NE(shownAt, 0) << "nothing said on the screen";
    EXPECT_EQ(text, c.text);
    EXPECT_TRUE(r.s.platform.windows.isWindowVisible(r.s.window())) << "window mode, in the end";
    // Its bottom right stands above the Exit button's right edge, at the screen's scale.
    EXPECT_EQ(where.right, 1600 - 10);
    EXPECT_EQ(where.bottom, 1200 - 76);
    EXPECT_NE(pixelDuring, pixelAfter) << "drawn into the frame, and gone from it";
    EXPECT_FALSE(shownLater) << "gone after its time";
  }
}

}  // namespace
}  // namespace marivelle::app
