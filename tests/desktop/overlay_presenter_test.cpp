// The overlay's set-up, its colour key, the creation attempts in order, the fill with its
// lost surfaces, and what the fill shows where, on the overlay in memory.

#include "desktop/overlay_presenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "platform/memory/memory_overlay.h"
#include "platform/memory/memory_window_system.h"

namespace marivelle::desktop {
namespace {

using platform::MemoryOverlayDisplay;
using platform::OverlayPixelFormat;

// The fixture's screen, image and overlay all take this size, so a fill there needs no resize;
// FollowsAnImageOfAnotherSize departs from it on purpose.
constexpr int kWidth = 64, kHeight = 48;

// The presenter is built on the window system and the display, so both are declared before it:
// members are destroyed in reverse order, and the presenter goes first.
struct Fixture {
  platform::MemoryWindowSystem windows{kWidth, kHeight};
  MemoryOverlayDisplay display;
  OverlayPresenter presenter{windows, &display};
  std::shared_ptr<gfx::Surface> image;

  Fixture() {
    gfx::Surface::create(gfx::Format::X8R8G8B8, kWidth, kHeight, true, &image);
    paint(200, 30, 90);
  }
  // Gives every pixel one colour, so chroma shared between neighbouring pixels comes out the same
  // as for a single pixel. Rows are stepped by the surface's pitch, which may exceed 4 * kWidth,
  // and the unused fourth byte is left alone.
  void paint(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    gfx::LockedRect l;
    image->lockRect(&l);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        std::uint8_t* p = l.bits + y * l.pitch + 4 * x;
        p[0] = b;
        p[1] = g;
        p[2] = r;
      }
    image->unlockRect();
  }
  bool init(KeyColour key = {}) { return presenter.initDesktopOverlay(kWidth, kHeight, key); }
  // The first pixel's luma in the overlay as it is now.
  int firstLuma() const {
    const platform::OverlayLock front = display.front();
    // UYVY puts a chroma byte first, so the first luma is byte 1; YUY2 starts with luma at byte 0.
    // In an RGB overlay byte 0 would be blue, so this is of use only with the two YUV formats.
    return presenter.overlayFormat == OverlayFormat::Uyvy ? front.bits[1] : front.bits[0];
  }
};

TEST(OverlayPresenter, DerivesTheColourKeyFromTheDisplaysMasks) {
  {
    Fixture f;
    ASSERT_TRUE(f.init());
    // The default key is 1 in each component: 1 << 16 | 1 << 8 | 1.
    EXPECT_EQ(f.presenter.colourKey, 0x00010101u) << "the default components";
  }
  {
    Fixture f;
    ASSERT_TRUE(f.init({255, 0, 128}));
    EXPECT_EQ(f.presenter.colourKey, 255u << 16 | 128u);
  }
  {
    // A 16-bit display keeps each component's top bits.
    Fixture f;
    // The mode is set before init, which works out the key. With 5-6-5 masks red 255 becomes 31 <<
    // 11 = 0xF800 and blue 128 becomes 128 >> 3 = 16 = 0x10, giving 0xF810.
    f.display.setDisplayMode(platform::rgbFormat(16, 0xF800u, 0x07E0u, 0x001Fu));
    ASSERT_TRUE(f.init({255, 0, 128}));
    EXPECT_EQ(f.presenter.colourKey, 0xF800u | 0x10u);
  }
  {
    // No layout to be read: red, green, blue from the low byte up.
    Fixture f;
    f.display.setDisplayMode(std::nullopt);
    ASSERT_TRUE(f.init({255, 0, 128}));
    EXPECT_EQ(f.presenter.colourKey, 255u | 128u << 16);
  }
}

TEST(OverlayPresenter, TriesTheFormatsInOrderAndWritesTheOneItGot) {
  Fixture f;
  // Only YUY2 is on offer, so the UYVY attempt is refused and the second attempt succeeds; the
  // search has to stop there, hence exactly two attempts.
  f.display.offerFormats({platform::fourCCFormat(platform::kFourCCYuy2)});
  ASSERT_TRUE(f.init());
  ASSERT_EQ(f.display.record().attempts.size(), 2u);
  EXPECT_EQ(f.display.record().attempts[0], platform::fourCCFormat(platform::kFourCCUyvy));
  EXPECT_EQ(f.presenter.overlayFormat, OverlayFormat::Yuy2);
  ASSERT_TRUE(f.presenter.fillOverlay(*f.image));
  // 200, 30, 90 in the YUY2 order: Y0, U, Y1, V.
  const platform::OverlayLock front = f.display.front();
  // Fixed-point weights in 128ths: (7600 + 2250 + 1260) >> 7 = 11110 >> 7 = 86, the fraction
  // dropped.
  EXPECT_EQ(front.bits[0], (38 * 200 + 75 * 30 + 14 * 90) >> 7);
  // 16384 is 128 << 7, the chroma of a grey, since the three weights sum to zero. Here U is 16514
  // >> 7 = 129, and V below is 25194 >> 7 = 196.
  EXPECT_EQ(front.bits[1], (16384 - 19 * 200 - 37 * 30 + 56 * 90) >> 7);
  EXPECT_EQ(front.bits[3], (16384 + 55 * 200 - 46 * 30 - 9 * 90) >> 7);
}

TEST(OverlayPresenter, AnRgbDisplayGetsTheImageAsItIs) {
  Fixture f;
  f.display.offerFormats({platform::rgbFormat(32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu)});
  ASSERT_TRUE(f.init());
  EXPECT_EQ(f.presenter.overlayFormat, OverlayFormat::Rgb);
  // Three attempts are refused before this one, so RGB is reached only after other formats have
  // failed.
  EXPECT_EQ(f.display.record().attempts.size(), 4u)
      << "the 32-bit attempt in the display's own layout";
  ASSERT_TRUE(f.presenter.fillOverlay(*f.image));
  const platform::OverlayLock front = f.display.front();
  // No conversion takes place: the bytes are those paint() wrote, blue first, as the mask
  // 0x000000FF asks of the lowest byte.
  EXPECT_EQ(front.bits[0], 90);
  EXPECT_EQ(front.bits[1], 30);
  EXPECT_EQ(front.bits[2], 200);
}

TEST(OverlayPresenter, SaysWhyWhenNoFormatCanBeHad) {
  struct Case {
    bool fourCCOverlays, codesListed;
    std::string_view text;  // empty: nothing said
  };
  // Silence is expected only where the display claims FourCC overlays and lists its codes. In the
  // last case the listed codes make no difference: without the capability, the text is the one
  // about having no FourCC.
  const Case cases[] = {
      {true, false, kFourCCFailedText}, {true, true, {}}, {false, true, kNoFourCCText}};
  for (const Case& c : cases) {
    Fixture f;
    // An empty offer refuses every creation, so the whole list of nine attempts is run through,
    // even when the caps deny FourCC overlays.
    f.display.offerFormats({});
    f.display.setCaps({true, true, c.fourCCOverlays});
    f.display.setFourCCCodesListed(c.codesListed);
    EXPECT_FALSE(f.init());
    EXPECT_EQ(f.display.record().attempts.size(), 9u);
    EXPECT_EQ(f.presenter.overlayFormat, OverlayFormat::None);
    if (c.text.empty()) {
      EXPECT_TRUE(f.windows.messageBoxes().empty());
    } else {
      // An assertion rather than an expectation, because the lines after it index the first box.
      ASSERT_EQ(f.windows.messageBoxes().size(), 1u);
      EXPECT_EQ(f.windows.messageBoxes()[0].text, c.text);
      EXPECT_EQ(f.windows.messageBoxes()[0].caption, kOverlayErrorCaption);
      EXPECT_EQ(f.windows.messageBoxes()[0].owner, 0u);
    }
  }
}

TEST(OverlayPresenter, AnySetUpStepThatFailsFailsTheSetUp) {
  for (const auto step :
       {MemoryOverlayDisplay::Step::Device, MemoryOverlayDisplay::Step::CooperativeLevel,
        MemoryOverlayDisplay::Step::PrimarySurface, MemoryOverlayDisplay::Step::Caps}) {
    Fixture f;
    f.display.failAt(step);
    EXPECT_FALSE(f.init()) << static_cast<int>(step);
    // These steps all come before the first creation, so a failure in any of them must leave no
    // attempt on record.
    EXPECT_TRUE(f.display.record().attempts.empty());
  }
  // Each set of caps lacks just one of the two required abilities while FourCC stays on, so
  // neither ability can stand in for the other.
  for (const platform::OverlayCaps caps :
       {platform::OverlayCaps{false, true, true}, platform::OverlayCaps{true, false, true}}) {
    Fixture f;
    f.display.setCaps(caps);
    EXPECT_FALSE(f.init()) << "no overlays, or none keyed to a colour";
  }
}

TEST(OverlayPresenter, ShowsTheWholeOverlayOverTheWholeScreenWithTheKey) {
  platform::MemoryWindowSystem windows(640, 480);
  MemoryOverlayDisplay display;
  OverlayPresenter presenter(windows, &display);
  ASSERT_TRUE(presenter.initDesktopOverlay(640, 480, {}));
  std::shared_ptr<gfx::Surface> image;
  gfx::Surface::create(gfx::Format::X8R8G8B8, 640, 480, true, &image);
  ASSERT_TRUE(presenter.fillOverlay(*image));
  EXPECT_EQ(display.record().lastSource, (platform::Rect{0, 0, 640, 480}));
  EXPECT_EQ(display.record().lastDestination, (platform::Rect{0, 0, 640, 480}));
  EXPECT_EQ(display.record().lastColourKey, 0x00010101u);
  EXPECT_TRUE(presenter.overlayFilled);
  // The default key of 1, 1, 1 is the colour the overlay shows through; it matches the key
  // 0x00010101 recorded above.
  EXPECT_TRUE(display.showsOn({1, 1, 1}));
}

TEST(OverlayPresenter, ALostSurfaceIsRestoredAndFilledAgainTheFrameAfter) {
  {
    Fixture f;
    ASSERT_TRUE(f.init());
    ASSERT_TRUE(f.presenter.fillOverlay(*f.image));
    const int shownBefore = f.firstLuma();
    f.display.losePrimarySurface();
    // Repainted black before the next fill, so that the luma tells a restore from a fill: it stays
    // at 86 while only restoring and drops to 0 once the new image is written.
    f.paint(0, 0, 0);
    EXPECT_TRUE(f.presenter.surfaceLost());
    EXPECT_FALSE(f.presenter.fillOverlay(*f.image)) << "the frame of the restore only restores";
    EXPECT_EQ(f.display.record().primaryRestores, 1);
    EXPECT_EQ(f.firstLuma(), shownBefore) << "and shows what was there";
    EXPECT_FALSE(f.presenter.overlayFilled) << "so a paused program fills it again";
    EXPECT_TRUE(f.presenter.fillOverlay(*f.image));
    EXPECT_EQ(f.firstLuma(), 0);
  }
  {
    Fixture f;
    ASSERT_TRUE(f.init());
    ASSERT_TRUE(f.presenter.fillOverlay(*f.image));
    // Taken after a good fill, so the comparison below shows that the frame which restores the
    // overlay makes no update of its own.
    const int updates = f.display.record().updates;
    f.display.loseOverlaySurface();
    EXPECT_FALSE(f.presenter.fillOverlay(*f.image));
    EXPECT_EQ(f.display.record().overlayRestores, 1);
    EXPECT_EQ(f.display.record().flips, 1) << "restored, then flipped once";
    EXPECT_EQ(f.display.record().updates, updates);
    EXPECT_TRUE(f.presenter.fillOverlay(*f.image));
    // The image was not repainted here, so the second fill must bring back the same luma, 86.
    EXPECT_EQ(f.firstLuma(), (38 * 200 + 75 * 30 + 14 * 90) >> 7);
  }
}

TEST(OverlayPresenter, FollowsAnImageOfAnotherSize) {
  Fixture f;
  ASSERT_TRUE(f.init());
  std::shared_ptr<gfx::Surface> larger;
  gfx::Surface::create(gfx::Format::X8R8G8B8, 80, 60, true, &larger);
  // The overlay goes from 64x48 to 80x60 within this one call, which still succeeds; the caller
  // does not have to run the set-up again.
  ASSERT_TRUE(f.presenter.fillOverlay(*larger));
  EXPECT_EQ(f.presenter.overlayWidth, 80);
  EXPECT_EQ(f.presenter.overlayHeight, 60);
  EXPECT_EQ(f.display.front().width, 80);
  EXPECT_EQ(f.presenter.overlayFormat, OverlayFormat::Uyvy) << "in the format it had";
  EXPECT_EQ(f.display.record().lastSource, (platform::Rect{0, 0, 80, 60}));
}

TEST(OverlayPresenter, TheDesktopCountsAsSeenWithoutAnOverlayAndAsTheDisplaySaysWithOne) {
  Fixture f;
  f.display.setDesktopSeen(false);
  // The display already says the desktop is hidden, yet with no overlay set up the presenter
  // answers true; the display's word counts only after init.
  EXPECT_TRUE(f.presenter.desktopSeen());
  ASSERT_TRUE(f.init());
  EXPECT_FALSE(f.presenter.desktopSeen());
  // Release must give back both the device and the overlay, and a fill after it must fail cleanly
  // by returning false.
  f.presenter.release();
  EXPECT_EQ(f.display.record().devices, 0);
  EXPECT_FALSE(f.display.overlayExists());
  EXPECT_FALSE(f.presenter.fillOverlay(*f.image));
}

}  // namespace
}  // namespace marivelle::desktop
