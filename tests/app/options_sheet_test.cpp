// The options sheet on the in-memory dialog toolkit: modal when the program runs for its
// options alone, modeless over the running water, and what its pages and its OK do to the
// settings, the store and the running program.

#include "ui/options_sheet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/ripple_app.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "tests/app/app_fixture.h"
#include "tests/platform/temp_dir.h"
#include "ui/display_page.h"
#include "ui/water_page.h"
#include "water/rain.h"
#include "water/wave_sources.h"

namespace marivelle::app {
namespace {

using platform::PageHandle;
using platform::SheetHandle;
using platform::testing::TempDir;
using testing::Scripted;
using testing::storedValue;
namespace water_ids = ui::water_controls;
namespace display_ids = ui::display_controls;

// The size of the window and of the pictures in each run. The mouse click on the Exit button and
// the bars of a fitted picture are worked out from these numbers, so a change here moves both.
constexpr int kWidth = 320, kHeight = 240;

using Bytes = std::vector<std::uint8_t>;

// The application of one run, kept for the test's actions to look at.
struct SheetRun {
  // Declared before app so that it is destroyed after it: the app is built on the services kept in
  // here.
  Scripted s{kWidth, kHeight};
  // Null until run() builds it, so scripted actions and modal callbacks may use it but code before
  // run() may not. It stays after the run, which lets a test read the final settings.
  std::unique_ptr<RippleApp> app;

  // Builds the services from the command line, then the app on them, then starts and executes it.
  // The call returns when the program has ended, so stored values, scripted actions and the modal
  // user must all be set up before it. If Startup reports a failure, Execute is not entered and
  // the result is 0.
  int run(const std::string& commandLine, RippleOptions options = {}) {
    s.services = std::make_unique<frame::PlatformServices>(s.platform.services(commandLine));
    app = std::make_unique<RippleApp>(*s.services, std::move(options));
    if (gfx::failed(app->Startup())) return 0;
    return app->Execute();
  }
  platform::MemoryDialogs& dialogs() { return s.platform.dialogs; }
  // The sheet opened last. After a sheet is closed and another opened, this names the new one, and
  // page(), control() and state() follow it.
  SheetHandle sheet() const { return s.platform.dialogs.lastSheet(); }
  // A handle is just the sheet and an index, so it can be made before the page itself exists; its
  // controls can be used once the page has been shown.
  PageHandle page(int index) const { return {sheet(), index}; }
  // Dereferences the lookup unchecked, so a sheet must have been opened before. The state of a
  // closed sheet can still be read, which is how sheetAlive() learns that it was destroyed.
  const platform::MemoryDialogs::SheetState& state() const {
    return *s.platform.dialogs.sheet(sheet());
  }
  // A missing control is recorded as a failure and answered with a default state, so the caller's
  // comparisons go on instead of dereferencing null. ASSERT macros cannot be used here because the
  // function returns a value.
  const platform::MemoryDialogs::ControlState& control(int page, int id) const {
    const auto* c = s.platform.dialogs.control(this->page(page), id);
    if (c == nullptr) ADD_FAILURE() << "no control " << id << " on page " << page;
    static const platform::MemoryDialogs::ControlState none;
    return c != nullptr ? *c : none;
  }
  // Posted, not handled on the spot: the program sees the key when its loop takes the message, so
  // tests look at the effect some steps later.
  void key(std::uintptr_t virtualKey) {
    s.platform.windows.postMessage({s.window(), platform::kWmKeyDown, virtualKey, 0});
  }
  void command(std::uint16_t id) {
    s.platform.windows.postMessage({s.window(), platform::kWmCommand, id, 0});
  }
  // Puts raw bytes in the registry as an earlier run would have left them. The key is created
  // first so that there is one to hold the value; tests call this before run(), in time for the
  // settings to be loaded.
  void store(const char* name, Bytes bytes) {
    s.platform.registry.createKey(settings::kRegistryKeyPath);
    s.platform.registry.setValue(settings::kRegistryKeyPath, name, platform::kRegBinary, bytes);
  }
  // An empty optional means that the value was never written, which the tests keep apart from a
  // value written with its default.
  std::optional<Bytes> stored(std::string_view name) {
    return storedValue(s.platform.registry, name);
  }
  // The handle is tested first because state() needs a sheet that was opened.
  bool sheetAlive() const { return sheet() != 0 && !state().destroyed; }
};

// The four bytes of a stored integer, lowest first: 300 is 0x12C and gives {0x2C, 0x01, 0, 0}. The
// shifts are done on the unsigned value, so a negative number gives its two's complement bytes.
Bytes int32Bytes(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
          static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
}

// --- run for its options alone: the sheet is modal and the program ends with it ---

TEST(OptionsSheetConfigure, OkAtOnceStoresTheWaterGroupOnly) {
  // Both the explicit switch and a bare command line lead to the modal sheet.
  for (const char* commandLine : {"marivelle /c", "marivelle"}) {
    SCOPED_TRACE(commandLine);
    SheetRun r;
    // Set by the callback and checked after the run. Without it the test could pass with no sheet
    // shown, because none of the expectations inside would have been evaluated.
    bool shown = false;
    // The callback plays the user while the modal sheet is up. It must end the sheet itself, and a
    // failed ASSERT inside it leaves the callback alone, not the whole test.
    r.dialogs().setModalUser([&](SheetHandle sheet) {
      shown = true;
      const auto& state = *r.dialogs().sheet(sheet);
      EXPECT_FALSE(state.modeless);
      EXPECT_EQ(state.owner, 0u) << "no window exists to own it";
      EXPECT_EQ(state.caption, ui::kSheetCaption);
      ASSERT_EQ(state.pages.size(), 3u);
      EXPECT_EQ(state.pages[0].title, "Water");
      EXPECT_EQ(state.pages[1].title, "Display");
      EXPECT_EQ(state.pages[2].title, "Help");
      EXPECT_EQ(state.currentPage, 0);
      EXPECT_TRUE(state.pages[0].created);
      EXPECT_FALSE(state.pages[1].created) << "a page is made when first shown";
      EXPECT_TRUE(r.dialogs().pressOk(sheet));
    });
    EXPECT_EQ(r.run(commandLine), 0);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(r.s.platform.windows.createdWindows().empty());
    EXPECT_EQ(r.dialogs().sheetsAlive(), 0);
    // Walks the whole table of settings, so a field added later is covered as well. A field of
    // width 1 is expected as one byte, the others as four: Rain as {1}, Rain Density with its
    // default of 10 as {10, 0, 0, 0}.
    for (const settings::SettingField& field : settings::kSettingFields) {
      SCOPED_TRACE(std::string(field.valueName));
      if (field.group == settings::SettingsGroup::Water) {
        const Bytes expected = field.width == 1
                                   ? Bytes{static_cast<std::uint8_t>(field.defaultValue)}
                                   : int32Bytes(field.defaultValue);
        EXPECT_EQ(r.stored(field.valueName), expected);
      } else {
        EXPECT_FALSE(r.stored(field.valueName)) << "the Display page was never shown";
      }
    }
  }
}

// Compares each slider with the settings table through its binding, so range, position and label
// are checked against the same field the page is meant to edit. The two stored values differ from
// their defaults, which shows that the pages read the loaded settings.
TEST(OptionsSheetConfigure, EverySliderOffersItsFieldsRangeAndShowsItsValue) {
  SheetRun r;
  r.store("Rain Density", int32Bytes(37));
  r.store("Overlay Color Green", {200});
  r.dialogs().setModalUser([&](SheetHandle sheet) {
    // The Display page has no controls until it is shown; the Water page is made with the sheet.
    ASSERT_TRUE(r.dialogs().showPage(sheet, ui::kDisplayPage));
    // The two binding tables are held as pointer and count so that one loop can serve both,
    // whatever their lengths.
    const struct {
      int page;
      const ui::SliderBinding* bindings;
      std::size_t count;
    } pages[] = {{ui::kWaterPage, ui::kWaterSliders.data(), ui::kWaterSliders.size()},
                 {ui::kDisplayPage, ui::kDisplaySliders.data(), ui::kDisplaySliders.size()}};
    for (const auto& p : pages) {
      for (std::size_t i = 0; i < p.count; ++i) {
        const ui::SliderBinding& b = p.bindings[i];
        SCOPED_TRACE(std::string(b.valueName));
        const settings::SettingField& field = ui::boundField(b.valueName);
        const auto& slider = r.control(p.page, b.slider);
        EXPECT_EQ(slider.definition.kind, platform::ControlKind::Slider);
        EXPECT_EQ(slider.minimum, field.minimum);
        EXPECT_EQ(slider.maximum, field.maximum);
        EXPECT_EQ(slider.position, field.get(r.app->settings));
        EXPECT_EQ(r.control(p.page, b.valueLabel).text, std::to_string(field.get(r.app->settings)));
        // Rain Density is the one slider with tick marks, ten apart. The page is compared along
        // with the id, so a Display control with the same number would still be expected to have
        // none.
        EXPECT_EQ(slider.ticks,
                  b.slider == water_ids::kRainDensity && p.page == ui::kWaterPage ? 10 : 0);
      }
    }
    EXPECT_EQ(r.control(ui::kWaterPage, water_ids::kRainDensity).position, 37);
    EXPECT_EQ(r.control(ui::kDisplayPage, display_ids::kGreen).position, 200);
    // Green comes from the store; red and blue stand at their default of 1.
    EXPECT_EQ(r.control(ui::kDisplayPage, display_ids::kColourSample).colour,
              (platform::Colour{1, 200, 1}));
    // Nothing was stored for these four boxes, so they show the defaults: rain and picture change
    // on, smoothing and desktop mode off.
    EXPECT_TRUE(r.control(ui::kWaterPage, water_ids::kEnableRain).checked);
    EXPECT_FALSE(r.control(ui::kWaterPage, water_ids::kEnableSmooth).checked);
    EXPECT_TRUE(r.control(ui::kDisplayPage, display_ids::kPictureChange).checked);
    EXPECT_FALSE(r.control(ui::kDisplayPage, display_ids::kDesktopMode).checked);
    r.dialogs().pressCancel(sheet);
  });
  EXPECT_EQ(r.run("marivelle /c"), 0);
  EXPECT_EQ(r.stored("Rain Density"), int32Bytes(37)) << "Cancel stores nothing";
  // The 37 above would also be there if Cancel had written the options back unchanged. A value
  // that was absent before the run and still is shows that nothing was written at all.
  EXPECT_FALSE(r.stored("Qiang Du"));
}

// Each case moves or clicks one control of the Display page and presses OK: only the
// stored value changes, since nothing of the program runs.
TEST(OptionsSheetConfigure, DisplayChoicesAreStoredAsTheSlidersAndBoxesLeaveThem) {
  struct Case {
    const char* what;
    // Used for the slider to move, the list to choose from or the box to click, depending on which
    // of the optionals below is set.
    int control;
    std::optional<int> moveTo;  // nothing: a click, or the line `choose` of a list
    const char* valueName;
    Bytes stored;
    // 0 means that no click is needed.
    int clickFirst = 0;  // a check box without which the control is greyed out
    std::optional<int> choose = std::nullopt;
  };
  // Several targets lie outside the slider's range to show that it stops at its ends: -40 ends at
  // 0 and 999 at 300 for the interval, 3 ends at 15 and 999 at 120 for the frame rate.
  const Case cases[] = {
      {"the interval slider reaches 0",
       display_ids::kChangeInterval,
       -40,
       "Texture Change Interval",
       {0, 0, 0, 0}},
      {"the interval slider stops at 300", display_ids::kChangeInterval, 999,
       "Texture Change Interval", int32Bytes(300)},
      {"desktop mode on", display_ids::kDesktopMode, std::nullopt, "Overlay", {1}},
      {"picture change off", display_ids::kPictureChange, std::nullopt, "Texture Change", {0}},
      {"red 255", display_ids::kRed, 255, "Overlay Color Red", {255}, display_ids::kDesktopMode},
      {"the frame rate slider stops at 15", display_ids::kFrameRate, 3, "Frame Rate",
       int32Bytes(15)},
      {"the frame rate slider stops at 120", display_ids::kFrameRate, 999, "Frame Rate",
       int32Bytes(120)},
      {"on the battery: keep going", display_ids::kOnBattery, std::nullopt, "On Battery", {0}, 0, 0},
      {"on the battery: pause", display_ids::kOnBattery, std::nullopt, "On Battery", {2}, 0, 2},
  };
  // A fresh run for each case, so that the registry starts empty and no choice carries over into
  // the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SheetRun r;
    r.dialogs().setModalUser([&](SheetHandle sheet) {
      ASSERT_TRUE(r.dialogs().showPage(sheet, ui::kDisplayPage));
      // The colour sliders refuse to move while desktop mode is off, so its box has to be clicked
      // before red can go to 255.
      if (c.clickFirst != 0) {
        ASSERT_TRUE(r.dialogs().click(r.page(ui::kDisplayPage), c.clickFirst));
      }
      if (c.moveTo) {
        ASSERT_TRUE(r.dialogs().moveSlider(r.page(ui::kDisplayPage), c.control, *c.moveTo));
      } else if (c.choose) {
        EXPECT_EQ(r.control(ui::kDisplayPage, c.control).definition.items,
                  (std::vector<std::string>{"Keep Going", "Half the Frame Rate", "Pause"}));
        EXPECT_EQ(r.control(ui::kDisplayPage, c.control).selection, 1) << "the default";
        ASSERT_TRUE(r.dialogs().choose(r.page(ui::kDisplayPage), c.control, *c.choose));
      } else {
        // A click toggles the box from its default: desktop mode goes from off to {1}, picture
        // change from on to {0}.
        ASSERT_TRUE(r.dialogs().click(r.page(ui::kDisplayPage), c.control));
      }
      r.dialogs().pressOk(sheet);
    });
    EXPECT_EQ(r.run("marivelle /c"), 0);
    EXPECT_EQ(r.stored(c.valueName), c.stored);
    EXPECT_TRUE(r.stored("Rain")) << "the Water page was shown too";
    EXPECT_TRUE(r.s.platform.shell.iconCalls().empty())
        << "no mode switch without a running program";
    EXPECT_TRUE(r.s.platform.windows.createdWindows().empty());
  }
}

TEST(OptionsSheetConfigure, TheColourSampleFollowsTheColourSlidersAtOnce) {
  SheetRun r;
  r.dialogs().setModalUser([&](SheetHandle sheet) {
    ASSERT_TRUE(r.dialogs().showPage(sheet, ui::kDisplayPage));
    const PageHandle page = r.page(ui::kDisplayPage);
    // Unlocks the colour sliders, which are greyed out without desktop mode.
    ASSERT_TRUE(r.dialogs().click(page, display_ids::kDesktopMode));
    ASSERT_TRUE(r.dialogs().moveSlider(page, display_ids::kRed, 255));
    EXPECT_EQ(r.control(ui::kDisplayPage, display_ids::kColourSample).colour,
              (platform::Colour{255, 1, 1}));
    // 0 is a legal value below the default of 1, so the sample must go down to it and not stop at
    // the default.
    r.dialogs().moveSlider(page, display_ids::kGreen, 0);
    r.dialogs().moveSlider(page, display_ids::kBlue, 0);
    EXPECT_EQ(r.control(ui::kDisplayPage, display_ids::kColourSample).colour,
              (platform::Colour{255, 0, 0}));
    EXPECT_EQ(r.control(ui::kDisplayPage, display_ids::kRedValue).text, "255");
    EXPECT_EQ(r.control(ui::kDisplayPage, display_ids::kBlueValue).text, "0");
    // A slider writes its setting as it moves, before any OK; Cancel has to undo that later.
    EXPECT_EQ(r.app->settings.overlayRed, 255);
    // The interval is no colour: the sample stays.
    r.dialogs().moveSlider(page, display_ids::kChangeInterval, 5);
    EXPECT_EQ(r.control(ui::kDisplayPage, display_ids::kColourSample).colour,
              (platform::Colour{255, 0, 0}));
    r.dialogs().pressCancel(sheet);
  });
  EXPECT_EQ(r.run("marivelle /c"), 0);
  EXPECT_EQ(r.app->desktopTakeover.keyColour.red, 1) << "the key colour is taken only at a start";
}

// Whatever the user did on the pages, Cancel leaves the options as they were and stores
// nothing.
TEST(OptionsSheetConfigure, CancelStoresNothingAndLeavesEveryOptionAsItWas) {
  SheetRun r;
  r.store("Rain Density", int32Bytes(37));
  // Filled inside the callback, when the app exists and has loaded its settings. Being optional,
  // it also tells afterwards whether the callback ran.
  std::optional<settings::Settings> before;
  r.dialogs().setModalUser([&](SheetHandle sheet) {
    before = r.app->settings;
    const PageHandle water = r.page(ui::kWaterPage), display = r.page(ui::kDisplayPage);
    // The changes cover a button, sliders, check boxes and a list on both pages, since sliders and
    // Restore reach the settings at once while check boxes wait for OK; Cancel must deal with both
    // kinds.
    EXPECT_TRUE(r.dialogs().click(water, water_ids::kRestoreDefaults));
    EXPECT_TRUE(r.dialogs().moveSlider(water, water_ids::kWaveWidth, 30));
    EXPECT_TRUE(r.dialogs().click(water, water_ids::kEnableSmooth));
    ASSERT_TRUE(r.dialogs().showPage(sheet, ui::kDisplayPage));
    EXPECT_TRUE(r.dialogs().click(display, display_ids::kDesktopMode));
    EXPECT_TRUE(r.dialogs().moveSlider(display, display_ids::kBlue, 9));
    EXPECT_TRUE(r.dialogs().choose(display, display_ids::kPictureFit, 2));
    // The stored 37 has already been replaced by the default of 10, so there really is something
    // for Cancel to put back.
    EXPECT_EQ(r.app->settings.rainDensity, 10);
    EXPECT_TRUE(r.dialogs().pressCancel(sheet));
  });
  EXPECT_EQ(r.run("marivelle /c"), 0);
  ASSERT_TRUE(before);
  for (const settings::SettingField& field : settings::kSettingFields) {
    SCOPED_TRACE(std::string(field.valueName));
    // The comparison goes through the numeric get(), so text fields are left out here.
    if (field.kind != settings::FieldKind::Text) {
      EXPECT_EQ(field.get(r.app->settings), field.get(*before));
    }
    // Rain Density is the one value written before the run; the rest must still be absent and not
    // merely hold their defaults.
    if (field.valueName != "Rain Density") {
      EXPECT_FALSE(r.stored(field.valueName));
    }
  }
  EXPECT_EQ(r.stored("Rain Density"), int32Bytes(37));
}

// A slider, its caption and its value grey out while no check box on the page leaves its
// feature on: rain for Rain Density, the wave sources for their interval and number, either
// for the drops' intensity and width, the picture change for its interval, desktop mode for
// the colour. A greyed-out slider cannot be moved.
TEST(OptionsSheetConfigure, ASliderGreysOutWhileItsFeatureIsSwitchedOff) {
  // Each list holds the controls that must grey out together: the slider, its value and its
  // caption, and the unit where there is one.
  const int rain[] = {water_ids::kRainDensity, water_ids::kRainDensityValue,
                      water_ids::kRainDensityCaption};
  const int waves[] = {water_ids::kEffectInterval,
                       water_ids::kEffectIntervalValue,
                       water_ids::kEffectIntervalCaption,
                       water_ids::kEffectIntervalUnit,
                       water_ids::kWaveNumber,
                       water_ids::kWaveNumberValue,
                       water_ids::kWaveNumberCaption};
  const int drops[] = {water_ids::kIntensity, water_ids::kIntensityCaption, water_ids::kWaveWidth,
                       water_ids::kWaveWidthValue};
  // These depend on no box. The two boxes and Restore in particular have to stay usable, as they
  // are the way to switch a feature back on.
  const int always[] = {water_ids::kAttenuation, water_ids::kAttenuationValue,
                        water_ids::kEnableRain, water_ids::kEnableWave,
                        water_ids::kRestoreDefaults};
  const int interval[] = {display_ids::kChangeInterval, display_ids::kChangeIntervalValue,
                          display_ids::kChangeIntervalCaption, display_ids::kChangeIntervalUnit};
  const int colour[] = {display_ids::kRed, display_ids::kGreenValue, display_ids::kBlueCaption,
                        display_ids::kGreen};
  // The flags give the state expected after the step, with the clicks of the earlier steps still
  // in force; they are not the change the step makes. Drops is rain or waves: with rain off and
  // the waves on it stays true, and it turns false when both are off.
  struct Step {
    const char* what;
    int page;
    int click;  // 0: the page as it opened
    bool rain, waves, drops;
    bool interval, colour;
  };
  // Stored: rain off, the wave sources off.
  const Step steps[] = {
      {"as stored", ui::kWaterPage, 0, false, false, false, true, false},
      {"rain on", ui::kWaterPage, water_ids::kEnableRain, true, false, true, true, false},
      {"the waves on", ui::kWaterPage, water_ids::kEnableWave, true, true, true, true, false},
      {"rain off again", ui::kWaterPage, water_ids::kEnableRain, false, true, true, true, false},
      {"the waves off again", ui::kWaterPage, water_ids::kEnableWave, false, false, false, true,
       false},
      {"the defaults", ui::kWaterPage, water_ids::kRestoreDefaults, true, true, true, true, false},
      {"desktop mode on", ui::kDisplayPage, display_ids::kDesktopMode, true, true, true, true,
       true},
      {"picture change off", ui::kDisplayPage, display_ids::kPictureChange, true, true, true, false,
       true},
  };
  SheetRun r;
  // Both boxes start against their defaults, so the first step sees the greyed-out state as the
  // page opens, before any click.
  r.store("Rain", {0});
  r.store("Enable Wave", {0});
  r.dialogs().setModalUser([&](SheetHandle sheet) {
    // Shown once before the steps because the Display page's controls are examined from the first
    // step on, while the steps themselves begin on the Water page.
    ASSERT_TRUE(r.dialogs().showPage(sheet, ui::kDisplayPage));
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      ASSERT_TRUE(r.dialogs().showPage(sheet, step.page));
      if (step.click != 0) {
        ASSERT_TRUE(r.dialogs().click(r.page(step.page), step.click));
      }
      // Looks at both pages after each step, so a click that wrongly changed the other page would
      // be noticed too.
      const auto expectEnabled = [&](int page, std::span<const int> ids, bool enabled) {
        for (int id : ids) EXPECT_EQ(r.control(page, id).enabled, enabled) << "control " << id;
      };
      expectEnabled(ui::kWaterPage, rain, step.rain);
      expectEnabled(ui::kWaterPage, waves, step.waves);
      expectEnabled(ui::kWaterPage, drops, step.drops);
      expectEnabled(ui::kWaterPage, always, true);
      expectEnabled(ui::kDisplayPage, interval, step.interval);
      expectEnabled(ui::kDisplayPage, colour, step.colour);
    }
    // The steps end with desktop mode on; this click switches it off again and locks the colours.
    // The refused move returns false and leaves the position at 1.
    ASSERT_TRUE(r.dialogs().click(r.page(ui::kDisplayPage), display_ids::kDesktopMode));
    EXPECT_FALSE(r.dialogs().moveSlider(r.page(ui::kDisplayPage), display_ids::kRed, 200));
    EXPECT_EQ(r.control(ui::kDisplayPage, display_ids::kRed).position, 1);
    r.dialogs().pressCancel(sheet);
  });
  EXPECT_EQ(r.run("marivelle /c"), 0);
  EXPECT_EQ(r.app->settings.overlayRed, 1);
}

// --- over the running water: modeless, owned by the window ---

TEST(OptionsSheetRunning, F1OpensOneSheetAndEscClosesItBeforeItQuits) {
  // The actions run at numbered steps of the program's loop. They are set a few steps apart
  // because keys and commands are posted, and the program needs a turn of its loop to act on them.
  SheetRun r;
  r.s.at(5, [&] { r.key(platform::kVkF1); });
  r.s.at(8, [&] {
    ASSERT_TRUE(r.sheetAlive());
    EXPECT_TRUE(r.state().modeless);
    EXPECT_EQ(r.state().owner, r.s.window());
    EXPECT_EQ(r.state().currentPage, ui::kWaterPage);
    // Again, and from the menu and the button: still one sheet, brought to the front.
    r.key(platform::kVkF1);
    r.command(platform::kCommandMenuOptions);
  });
  r.s.at(11, [&] {
    EXPECT_EQ(r.dialogs().sheetsOpened(), 1);
    // The key and the menu command each bring the open sheet forward once; the first F1, which
    // opened it, does not count.
    EXPECT_EQ(r.state().frontRequests, 2);
    // Esc is then pressed with another page than the first on show, so closing does not depend on
    // the Water page.
    r.dialogs().showPage(r.sheet(), ui::kHelpPage);
    r.s.pressEsc();
  });
  r.s.at(14, [&] {
    EXPECT_FALSE(r.sheetAlive()) << "Esc closed the sheet";
    r.s.pressEsc();
  });
  // A backstop: if Esc failed to quit, the run would still end here and the step count below would
  // report it, instead of the test running on.
  r.s.at(40, [&] { r.s.endSession(); });
  EXPECT_EQ(r.run("marivelle /s"), 0);
  // The second Esc comes at step 14, so a count from 14 to 19 means that it ended the run and
  // neither the first Esc nor the backstop at 40 did.
  EXPECT_GE(r.s.steps, 14) << "the first Esc did not quit";
  EXPECT_LT(r.s.steps, 20) << "the second Esc quit";
  EXPECT_FALSE(r.stored("Rain")) << "closing is no OK";
}

TEST(OptionsSheetRunning, ExitFromTheMenuOrTheButtonClosesTheSheetAndQuits) {
  const struct {
    const char* what;
    bool button;
  } cases[] = {{"the menu's Exit", false}, {"the Exit button", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SheetRun r;
    // Opens the sheet by kCommandOptions, a third way besides F1 and kCommandMenuOptions.
    r.s.at(5, [&] { r.command(platform::kCommandOptions); });
    r.s.at(8, [&] {
      ASSERT_TRUE(r.sheetAlive());
      if (!c.button) {
        r.command(platform::kCommandMenuExit);
        return;
      }
      // A point on the Exit button, reckoned from the window's right and bottom edges: x is 320 -
      // 125 + 60 = 255 and y is 240 - 20 = 220.
      const std::intptr_t at = platform::makePointParam(kWidth - 125 + 60, kHeight - 20);
      // Move, press and release at the same point, in the order a real click delivers them.
      for (std::uint32_t m :
           {platform::kWmMouseMove, platform::kWmLButtonDown, platform::kWmLButtonUp})
        r.s.platform.windows.postMessage({r.s.window(), m, 0, at});
    });
    r.s.at(40, [&] { r.s.endSession(); });
    EXPECT_EQ(r.run("marivelle /s"), 0);
    // Well before the backstop at step 40, so the exit command or the button ended the run.
    EXPECT_LT(r.s.steps, 20);
    EXPECT_EQ(r.dialogs().sheetsAlive(), 0);
  }
}

TEST(OptionsSheetRunning, RestoreThenCancelPutsTheOptionsBackAndStoresNothing) {
  SheetRun r;
  // The three stored values differ from the defaults of 10, 10 and on, so both the restore and its
  // undoing can be seen.
  r.store("Rain Density", int32Bytes(55));
  r.store("Qiang Du", int32Bytes(3));
  r.store("Rain", {0});
  r.s.at(5, [&] { r.key(platform::kVkF1); });
  r.s.at(8, [&] {
    EXPECT_EQ(r.app->settings.rainDensity, 55);
    EXPECT_FALSE(r.control(ui::kWaterPage, water_ids::kEnableRain).checked);
    r.dialogs().click(r.page(ui::kWaterPage), water_ids::kRestoreDefaults);
  });
  // Restore must reach the settings and the controls alike; a page left with the old positions
  // would contradict what the water is using.
  r.s.at(11, [&] {
    EXPECT_EQ(r.app->settings.rainDensity, 10);
    EXPECT_EQ(r.app->settings.intensity, 10);
    EXPECT_TRUE(r.app->settings.rainEnabled);
    EXPECT_EQ(r.control(ui::kWaterPage, water_ids::kRainDensity).position, 10);
    EXPECT_EQ(r.control(ui::kWaterPage, water_ids::kRainDensityValue).text, "10");
    EXPECT_TRUE(r.control(ui::kWaterPage, water_ids::kEnableRain).checked);
    EXPECT_EQ(r.stored("Rain Density"), int32Bytes(55)) << "Restore stores nothing";
    r.dialogs().pressCancel(r.sheet());
  });
  // The same three settings are back at 55, 3 and off, although Restore had replaced them in the
  // running program.
  r.s.at(14, [&] {
    EXPECT_FALSE(r.sheetAlive());
    EXPECT_EQ(r.app->settings.rainDensity, 55);
    EXPECT_EQ(r.app->settings.intensity, 3);
    EXPECT_FALSE(r.app->settings.rainEnabled);
    r.s.pressEsc();
  });
  EXPECT_EQ(r.run("marivelle /s"), 0);
  // The water group is not stored at exit.
  EXPECT_EQ(r.stored("Rain Density"), int32Bytes(55));
  EXPECT_EQ(r.stored("Qiang Du"), int32Bytes(3));
  EXPECT_EQ(r.stored("Rain"), Bytes{0});
}

// Cancel (or Esc, which closes the sheet) puts back every value the sheet changed, and
// what the running water took over from them meanwhile (here a restore of the device,
// which hands the sources the effect interval and restarts the rain and picture
// countdowns); a sheet opened after it shows the options as they were, and its OK stores
// them so.
TEST(OptionsSheetRunning, CancelPutsBackWhatTheSheetChangedAndWhatTheWaterTookOverFromIt) {
  // How the sheet ends is a plain function pointer, which a lambda without captures converts to;
  // the run is passed in because each case makes its own.
  const struct {
    const char* what;
    void (*end)(SheetRun& r);
  } cases[] = {
      {"Cancel", [](SheetRun& r) { r.dialogs().pressCancel(r.sheet()); }},
      {"Esc", [](SheetRun& r) { r.s.pressEsc(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SheetRun r;
    r.store("Rain Density", int32Bytes(55));
    r.store("Qiang Du", int32Bytes(3));
    r.store("Rain", {0});
    r.store("Water Effect Interval", int32Bytes(40));
    // Taken at step 4, after the settings are loaded and before F1 opens the sheet at step 5. It
    // is declared before the actions that capture it by reference and lives until run() has
    // returned.
    settings::Settings before;
    r.s.at(4, [&] { before = r.app->settings; });
    r.s.at(5, [&] { r.key(platform::kVkF1); });
    // One action a step where a page must first have heard of the one before (the
    // defaults shown, a slider no longer greyed out).
    r.s.at(8, [&] {
      EXPECT_TRUE(r.dialogs().click(r.page(ui::kWaterPage), water_ids::kRestoreDefaults));
    });
    // Rain was stored as off, so its density slider can move only because Restore has switched
    // rain on two steps earlier.
    r.s.at(10, [&] {
      const PageHandle water = r.page(ui::kWaterPage);
      EXPECT_TRUE(r.dialogs().moveSlider(water, water_ids::kRainDensity, 1));
      EXPECT_TRUE(r.dialogs().moveSlider(water, water_ids::kEffectInterval, 250));
      EXPECT_TRUE(r.dialogs().moveSlider(water, water_ids::kWaveNumber, 100));
      EXPECT_TRUE(r.dialogs().moveSlider(water, water_ids::kAttenuation, 2));
      // Clicked after the wave sliders have been moved: with the waves off, the interval and the
      // number grey out and refuse to move.
      EXPECT_TRUE(r.dialogs().click(water, water_ids::kEnableWave));
      r.dialogs().showPage(r.sheet(), ui::kDisplayPage);
    });
    r.s.at(12, [&] {
      const PageHandle display = r.page(ui::kDisplayPage);
      EXPECT_TRUE(r.dialogs().moveSlider(display, display_ids::kChangeInterval, 300));
      EXPECT_TRUE(r.dialogs().click(display, display_ids::kDesktopMode));
    });
    // Green waits for the step after the desktop mode click, when the page has unlocked the
    // colours.
    r.s.at(14, [&] {
      EXPECT_TRUE(r.dialogs().moveSlider(r.page(ui::kDisplayPage), display_ids::kGreen, 99));
      r.s.presenter().loseDevice();
    });
    // The restored device makes the water start its timers again from the settings as they stand,
    // which at this moment are the unconfirmed ones of the sheet.
    r.s.at(16, [&] { r.s.presenter().restoreDevice(); });
    r.s.at(20, [&] {
      // These three show that the water runs on the sheet's values before the sheet ends: the
      // picture countdown started from 300 where the default is 20, and the sources' period is 250
      // where 40 was stored. Otherwise the checks after the end would prove nothing.
      EXPECT_GT(r.app->engine.rainCountdown(), 5.0f) << "taken over from a density of 1";
      EXPECT_GT(r.app->pictureCycle->pictureCountdown(), 200.0f);
      EXPECT_EQ(r.app->engine.waveSources()->fields().period, 250.0f);
      EXPECT_TRUE(r.app->settings.rainEnabled) << "from Restore Default All";
      c.end(r);
    });
    r.s.at(22, [&] {
      EXPECT_FALSE(r.sheetAlive());
      for (const settings::SettingField& field : settings::kSettingFields) {
        SCOPED_TRACE(std::string(field.valueName));
        if (field.kind == settings::FieldKind::Text) continue;
        EXPECT_EQ(field.get(r.app->settings), field.get(before));
      }
      // The water keeps running, so the countdowns are held against the longest value the old
      // settings allow and not against an exact one.
      EXPECT_LE(r.app->engine.rainCountdown(), water::rainPeriod(55));
      EXPECT_LE(r.app->pictureCycle->pictureCountdown(), 20.0f);
      const water::WaveSourceGroup& sources = *r.app->engine.waveSources();
      // The number moved to 100 never reached the sources because there was no OK, and the setting
      // behind it is 8 again.
      EXPECT_EQ(sources.count(), 8u);
      EXPECT_EQ(sources.fields().period, 40.0f);
      EXPECT_LE(sources.fields().countdown, 40.0f);
      // Opens a second sheet, to see that it starts from the options put back and not from what
      // the first one left.
      r.key(platform::kVkF1);
    });
    r.s.at(25, [&] {
      ASSERT_TRUE(r.sheetAlive());
      EXPECT_EQ(r.control(ui::kWaterPage, water_ids::kRainDensity).position, 55);
      EXPECT_FALSE(r.control(ui::kWaterPage, water_ids::kEnableRain).checked);
      // Rain is off again as stored, so its slider is greyed out again although Restore had freed
      // it in the first sheet.
      EXPECT_FALSE(r.control(ui::kWaterPage, water_ids::kRainDensity).enabled);
      EXPECT_EQ(r.control(ui::kWaterPage, water_ids::kEffectIntervalValue).text, "40");
      // OK without a change writes the Water page as shown, so anything left over from the
      // cancelled sheet would end up in the store.
      r.dialogs().pressOk(r.sheet());
    });
    r.s.at(28, [&] {
      EXPECT_EQ(r.app->engine.waveSources()->count(), 8u);
      EXPECT_EQ(r.app->engine.waveSources()->fields().period, 40.0f);
      r.s.pressEsc();
    });
    EXPECT_EQ(r.run("marivelle /s"), 0);
    EXPECT_EQ(r.stored("Rain Density"), int32Bytes(55));
    EXPECT_EQ(r.stored("Qiang Du"), int32Bytes(3));
    EXPECT_EQ(r.stored("Rain"), Bytes{0});
    EXPECT_EQ(r.stored("Water Effect Interval"), int32Bytes(40));
    // The number, the attenuation and the wave box were not stored before, so the OK of the second
    // sheet wrote them. They hold the defaults and not the 100, the 2 and the off of the cancelled
    // sheet.
    EXPECT_EQ(r.stored("Wave Number"), int32Bytes(8));
    EXPECT_EQ(r.stored("Shuai Jian"), int32Bytes(12));
    EXPECT_EQ(r.stored("Enable Wave"), Bytes{1});
    EXPECT_EQ(r.stored("Texture Change Interval"), int32Bytes(20)) << "stored at exit";
    EXPECT_EQ(r.stored("Overlay Color Green"), Bytes{1});
  }
}

// Shows the two rules side by side: a slider changes the setting as it moves, a check box changes
// it with OK, and the store hears of either only with OK.
TEST(OptionsSheetRunning, ASliderActsOnTheRunningWaterAtOnceAndOkStoresIt) {
  SheetRun r;
  r.s.at(5, [&] { r.key(platform::kVkF1); });
  r.s.at(8, [&] { r.dialogs().moveSlider(r.page(ui::kWaterPage), water_ids::kAttenuation, 3); });
  r.s.at(10, [&] {
    EXPECT_EQ(r.app->settings.attenuation, 3);
    EXPECT_EQ(r.control(ui::kWaterPage, water_ids::kAttenuationValue).text, "3");
    EXPECT_FALSE(r.stored("Shuai Jian"));
    r.dialogs().click(r.page(ui::kWaterPage), water_ids::kEnableWave);
    EXPECT_TRUE(r.app->settings.waveEnabled) << "a check box waits for OK";
  });
  r.s.at(12, [&] {
    // Still on two steps after the click, so the box was not merely slow to act.
    EXPECT_TRUE(r.app->settings.waveEnabled);
    r.dialogs().pressOk(r.sheet());
  });
  r.s.at(14, [&] {
    EXPECT_FALSE(r.sheetAlive()) << "the ended sheet goes at the next message";
    EXPECT_FALSE(r.app->settings.waveEnabled);
    EXPECT_EQ(r.stored("Shuai Jian"), int32Bytes(3));
    EXPECT_EQ(r.stored("Enable Wave"), Bytes{0});
    EXPECT_FALSE(r.stored("Overlay")) << "the Display page was never shown";
    r.s.pressEsc();
  });
  EXPECT_EQ(r.run("marivelle /s"), 0);
}

// The wave sources take the number and the effect interval over only with OK, and OK
// places them anew and restarts the effect timer even when nothing changed. The water is
// paused, so nothing else moves them.
TEST(OptionsSheetRunning, OkRebuildsTheWaveSourcesWithTheNumberOfTheSlider) {
  const struct {
    const char* what;
    std::optional<int> waveNumber;
    unsigned sources;
  } cases[] = {{"Wave Number moved to 100", 100, 100}, {"nothing changed", std::nullopt, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SheetRun r;
    std::vector<water::WaveSource> before;
    // Paused before the sheet opens, so the countdown set by hand further down cannot run on by
    // itself.
    r.s.at(3, [&] { r.command(platform::kCommandPause); });
    r.s.at(5, [&] { r.key(platform::kVkF1); });
    r.s.at(8, [&] {
      if (c.waveNumber)
        r.dialogs().moveSlider(r.page(ui::kWaterPage), water_ids::kWaveNumber, *c.waveNumber);
      r.dialogs().moveSlider(r.page(ui::kWaterPage), water_ids::kEffectInterval, 45);
    });
    r.s.at(10, [&] {
      water::WaveSourceGroup& group = *r.app->engine.waveSources();
      EXPECT_EQ(group.count(), 8u) << "nothing until OK";
      // The setting follows the slider at once; it is the group of sources that waits for OK.
      EXPECT_EQ(r.app->settings.waveNumber, c.waveNumber.value_or(8));
      // An arbitrary small value, far from the period of 45, so that a restarted timer can be told
      // from one left alone.
      group.fields().countdown = 3;
      // Copied, because OK places the sources anew and the old positions are needed for the
      // comparison.
      before = group.sources();
      r.dialogs().pressOk(r.sheet());
    });
    r.s.at(12, [&] {
      const water::WaveSourceGroup& group = *r.app->engine.waveSources();
      EXPECT_EQ(group.count(), c.sources);
      EXPECT_EQ(group.fields().period, 45.0f);
      EXPECT_EQ(group.fields().countdown, 45.0f);
      int samePlace = 0;
      // Compares as far as the shorter list goes: all 8 old sources against the first 8 of 100 in
      // one case, 8 against 8 in the other. A source counts as unmoved when both coordinates are
      // equal.
      for (std::size_t i = 0; i < std::min(before.size(), group.sources().size()); ++i)
        samePlace += before[i].position.x == group.sources()[i].position.x &&
                     before[i].position.y == group.sources()[i].position.y;
      EXPECT_EQ(samePlace, 0) << "every source placed anew";
      r.s.pressEsc();
    });
    EXPECT_EQ(r.run("marivelle /s"), 0);
    EXPECT_EQ(r.stored("Wave Number"), int32Bytes(static_cast<std::int32_t>(c.sources)));
  }
}

TEST(OptionsSheetRunning, TheSameFolderIsNotRebuiltADifferentOneIs) {
  // Made outside the loop so that both folders outlive each run that reads them.
  TempDir first, second;
  // The contents are no real pictures. The names are what fills the catalogue, and the loader set
  // below supplies the pixels.
  for (const char* name : {"a.png", "b.png", "c.png"}) std::ofstream(first.file(name)) << "x";
  for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"})
    std::ofstream(second.file(name)) << "x";
  const struct {
    const char* what;
    std::string chosen;
    std::size_t pictures;
    std::uint32_t index;
  } cases[] = {
      // The first pair's load left the index on the second picture; a rebuild puts it on the last.
      {"the same folder", first.path().string(), 3, 1},
      {"another folder", second.path().string(), 4, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SheetRun r;
    // Built for each case because run() takes it by move.
    RippleOptions options;
    options.pictureFolder = first.path().string();
    // The index is read below while no loader may still be moving it.
    options.waitForLoads = true;
    // Stands in for decoding: fills four bytes for each pixel, row by row, with one grey and
    // reports success.
    options.loader = [](const pictures::PictureSource&, pictures::PictureImage& target) {
      for (int y = 0; y < target.height; ++y)
        std::fill(target.row(y), target.row(y) + 4 * target.width, 90);
      return true;
    };
    r.s.at(5, [&] { r.key(platform::kVkF1); });
    r.s.at(8, [&] { r.dialogs().showPage(r.sheet(), ui::kDisplayPage); });
    r.s.at(10, [&] {
      EXPECT_EQ(r.control(ui::kDisplayPage, display_ids::kFolder).text, first.path().string());
      EXPECT_EQ(r.app->catalogue.pictureIndex, 1u);
      // The answer has to be in place before Browse is clicked, since the in-memory browser
      // replies with whatever was set.
      r.dialogs().setFolderChoice(c.chosen);
      r.dialogs().click(r.page(ui::kDisplayPage), display_ids::kBrowse);
    });
    r.s.at(12, [&] {
      ASSERT_EQ(r.dialogs().browseCalls().size(), 1u);
      EXPECT_EQ(r.dialogs().browseCalls()[0].title, ui::kBrowseTitle);
      // The browser opens at the folder in use, so the user starts from the present choice.
      EXPECT_EQ(r.dialogs().browseCalls()[0].startFolder, first.path().string());
      EXPECT_EQ(r.control(ui::kDisplayPage, display_ids::kFolder).text, c.chosen);
      EXPECT_EQ(r.app->settings.folder(), first.path().string()) << "the folder waits for OK";
      r.dialogs().pressOk(r.sheet());
    });
    r.s.at(14, [&] {
      EXPECT_EQ(r.app->settings.folder(), c.chosen);
      // The list has 3 pictures for the same folder and 4 for the other. Its index tells the cases
      // apart: 1 means that the list was left alone, 3 that it was rebuilt and set to the last of
      // four.
      EXPECT_EQ(r.app->catalogue.pictureList.size(), c.pictures);
      EXPECT_EQ(r.app->catalogue.pictureIndex, c.index);
      ASSERT_TRUE(r.stored("Image Directory"));
      // The bytes are read as a C string, up to the first zero; the stored value has to contain
      // one, and what follows it is not compared.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.stored("Image Directory")->data())),
                c.chosen);
      r.s.pressEsc();
    });
    EXPECT_EQ(r.run("marivelle /s", std::move(options)), 0);
  }
}

TEST(OptionsSheetRunning, ACancelledBrowserOrAPathTooLongForTheStoreChangesNothing) {
  // No choice at all, an empty choice, and a path of exactly kPictureFolderSize characters, which
  // is already one the store cannot take.
  const std::optional<std::string> choices[] = {std::nullopt, std::string(),
                                                std::string(settings::kPictureFolderSize, 'd')};
  for (const std::optional<std::string>& choice : choices) {
    SheetRun r;
    r.s.at(5, [&] { r.key(platform::kVkF1); });
    r.s.at(8, [&] { r.dialogs().showPage(r.sheet(), ui::kDisplayPage); });
    r.s.at(10, [&] {
      r.dialogs().setFolderChoice(choice);
      r.dialogs().click(r.page(ui::kDisplayPage), display_ids::kBrowse);
    });
    r.s.at(12, [&] {
      EXPECT_EQ(r.control(ui::kDisplayPage, display_ids::kFolder).text, "");
      // OK is pressed on purpose: the folder stays empty because the choice was refused, not
      // because it was never confirmed.
      r.dialogs().pressOk(r.sheet());
    });
    r.s.at(14, [&] { r.s.pressEsc(); });
    EXPECT_EQ(r.run("marivelle /s"), 0);
    EXPECT_EQ(r.app->settings.folder(), "");
  }
}

TEST(OptionsSheetRunning, DesktopModeOnWithOkSwitchesAtOnceWhereTheIconCanBringTheWindowBack) {
  const struct {
    const char* what;
    bool trayHost;
    bool desktopMode;
  } cases[] = {{"with a status-area host", true, true}, {"without one", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SheetRun r;
    // Set before the run, so that the program finds the shell with or without a host from its
    // start.
    r.s.platform.shell.setTrayHost(c.trayHost);
    r.s.at(5, [&] { r.key(platform::kVkF1); });
    r.s.at(8, [&] { r.dialogs().showPage(r.sheet(), ui::kDisplayPage); });
    r.s.at(10, [&] {
      r.dialogs().click(r.page(ui::kDisplayPage), display_ids::kDesktopMode);
      r.dialogs().pressOk(r.sheet());
    });
    r.s.at(12, [&] {
      // Without a host the choice is dropped altogether: the setting and the stored value are off,
      // the window stays visible and there is no icon. With one, the window hides and a single
      // icon stands for it.
      EXPECT_EQ(r.app->settings.desktopMode, c.desktopMode);
      EXPECT_EQ(r.s.platform.windows.isWindowVisible(r.s.window()), !c.desktopMode);
      EXPECT_EQ(r.s.platform.shell.icons().size(), c.desktopMode ? 1u : 0u);
      EXPECT_EQ(r.stored("Overlay"), Bytes{static_cast<std::uint8_t>(c.desktopMode)});
      r.s.endSession();
    });
    EXPECT_EQ(r.run("marivelle /s"), 0);
  }
}

// A run in the mode --window or --desktop named: the sheet's check box shows the mode in
// force, and its OK stores the user's own choice, not the mode of the run.
TEST(OptionsSheetRunning, OkInARunOfANamedModeStoresOnlyAModeTheUserChose) {
  const struct {
    const char* what;
    bool clicked;
    // The same in both cases, for different reasons: untouched, the 1 of the store has to survive
    // a run in window mode; clicked, the user's own choice writes 1.
    Bytes stored;
  } cases[] = {{"nothing changed", false, {1}}, {"desktop mode chosen", true, {1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SheetRun r;
    r.store("Overlay", {1});
    r.s.at(5, [&] { r.key(platform::kVkF1); });
    r.s.at(8, [&] { r.dialogs().showPage(r.sheet(), ui::kDisplayPage); });
    r.s.at(10, [&] {
      // The store says on, but the run was told to use window mode, and the box shows the mode in
      // force.
      EXPECT_FALSE(r.control(ui::kDisplayPage, display_ids::kDesktopMode).checked);
      if (c.clicked) r.dialogs().click(r.page(ui::kDisplayPage), display_ids::kDesktopMode);
      r.dialogs().pressOk(r.sheet());
    });
    r.s.at(12, [&] {
      // This is where the cases differ: the running mode changes only if the box was clicked.
      EXPECT_EQ(r.app->settings.desktopMode, c.clicked);
      EXPECT_EQ(r.stored("Overlay"), c.stored);
      r.s.endSession();
    });
    RippleOptions options;
    options.desktopMode = false;
    EXPECT_EQ(r.run("marivelle /s", std::move(options)), 0);
    // The display group is written again when the program ends, so the mode of the run could still
    // overwrite the user's choice after a correct OK.
    EXPECT_EQ(r.stored("Overlay"), c.stored) << "and at the end";
  }
}

TEST(OptionsSheetRunning, PictureChangeSwitchedOffWithOkStopsTheFadeAtItsStart) {
  SheetRun r;
  // Late enough for the first fade to have finished, so the level stands at 255 and a return to 0
  // can be seen.
  r.s.at(300, [&] {
    EXPECT_EQ(r.app->pictureCycle->fadeLevel(), 255) << "the first fade is over";
    r.key(platform::kVkF1);
  });
  r.s.at(303, [&] { r.dialogs().showPage(r.sheet(), ui::kDisplayPage); });
  r.s.at(305, [&] {
    r.dialogs().click(r.page(ui::kDisplayPage), display_ids::kPictureChange);
    r.dialogs().pressOk(r.sheet());
  });
  r.s.at(310, [&] {
    EXPECT_FALSE(r.app->settings.pictureChangeEnabled);
    // The level goes from 255 back to 0 and, five steps after OK, has not begun to rise.
    EXPECT_EQ(r.app->pictureCycle->fadeLevel(), 0);
    EXPECT_EQ(r.stored("Texture Change"), Bytes{0});
    r.s.pressEsc();
  });
  EXPECT_EQ(r.run("marivelle /s"), 0);
}

TEST(OptionsSheetRunning, AnotherFitWithOkPlacesThePicturesOnShowAnewAndKeepsTheFade) {
  // The built-in pictures fitted into 320 x 240: 780 x 520 the whole width, with bars above
  // and below; 780 x 585 has the screen's shape and covers it.
  SheetRun r;
  // The colour of a pixel as 0xRRGGBB. A row has four bytes a pixel with blue first, then green
  // and red; the fourth is left out, so a black bar gives 0.
  const auto pixelAt = [&](const pictures::PictureImage& p, int x, int y) {
    const std::uint8_t* q = p.row(y) + 4 * x;
    return std::uint32_t{q[2]} << 16 | q[1] << 8 | q[0];
  };
  r.s.at(300, [&] {
    EXPECT_EQ(r.app->pictureCycle->fadeLevel(), 255);
    EXPECT_NE(pixelAt(r.app->pictureCycle->fadePair().to, 160, 0), 0u) << "stretched: no bar";
    r.key(platform::kVkF1);
  });
  r.s.at(303, [&] { r.dialogs().showPage(r.sheet(), ui::kDisplayPage); });
  r.s.at(305, [&] {
    EXPECT_EQ(r.control(ui::kDisplayPage, display_ids::kPictureFit).selection, 0);
    EXPECT_EQ(r.control(ui::kDisplayPage, display_ids::kPictureFit).definition.items,
              (std::vector<std::string>{"Stretch", "Fit", "Fill"}));
    ASSERT_TRUE(r.dialogs().choose(r.page(ui::kDisplayPage), display_ids::kPictureFit, 1));
    r.dialogs().pressOk(r.sheet());
  });
  r.s.at(310, [&] {
    ASSERT_TRUE(r.app->pictureCycle->picturesReady());
    const pictures::FadePair& pair = r.app->pictureCycle->fadePair();
    EXPECT_EQ(pair.level, 255) << "the fade stands where it stood";
    // 520 rows scaled by 320/780 come to about 213 of the 240, which leaves some 13 black rows at
    // each end: rows 0 and 239 lie in the bars, row 120 in the picture. The other picture comes to
    // 585 * 320 / 780 = 240 rows and has no bar, so its row 0 is not black.
    EXPECT_EQ(pixelAt(pair.from, 160, 0), 0u) << "a bar above";
    EXPECT_EQ(pixelAt(pair.from, 160, 239), 0u) << "and below";
    EXPECT_NE(pixelAt(pair.from, 160, 120), 0u) << "the picture between";
    EXPECT_NE(pixelAt(pair.to, 160, 0), 0u);
    EXPECT_EQ(r.app->settings.pictureFit, 1);
    EXPECT_EQ(r.stored("Picture Fit"), Bytes{1});
    r.s.pressEsc();
  });
  EXPECT_EQ(r.run("marivelle /s"), 0);
}

// The display group is stored at every exit: what a sheet ended without OK changed is not
// in it, however the sheet ended.
TEST(OptionsSheetRunning, ColourAndIntervalMovesNotConfirmedAreNotStoredAtExit) {
  // Three ways for a sheet to end without OK. In the last one the sheet is still open when the
  // session ends, so the unconfirmed values have to be gone before the settings are stored at
  // exit.
  const struct {
    const char* what;
    void (*end)(SheetRun& r);
  } cases[] = {
      {"Cancel, then Esc", [](SheetRun& r) { r.dialogs().pressCancel(r.sheet()); }},
      {"Esc closing the sheet", [](SheetRun& r) { r.s.pressEsc(); }},
      {"the session ending with the sheet open", [](SheetRun& r) { r.s.endSession(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SheetRun r;
    r.s.at(5, [&] { r.command(platform::kCommandMenuOptions); });
    r.s.at(8, [&] { r.dialogs().showPage(r.sheet(), ui::kDisplayPage); });
    r.s.at(10, [&] {
      EXPECT_TRUE(r.dialogs().click(r.page(ui::kDisplayPage), display_ids::kDesktopMode));
    });
    // The sliders follow two steps after the desktop mode click, when the page has unlocked the
    // colours.
    r.s.at(12, [&] {
      const PageHandle page = r.page(ui::kDisplayPage);
      EXPECT_TRUE(r.dialogs().moveSlider(page, display_ids::kRed, 255));
      EXPECT_TRUE(r.dialogs().moveSlider(page, display_ids::kChangeInterval, 120));
    });
    r.s.at(14, [&] {
      EXPECT_EQ(r.control(ui::kDisplayPage, display_ids::kColourSample).colour,
                (platform::Colour{255, 1, 1}));
      // The interval has reached the settings and the sample shows the new red, so there are
      // unconfirmed values to leak into the store. The key colour in use is still the old one.
      EXPECT_EQ(r.app->settings.pictureChangeInterval, 120);
      EXPECT_EQ(r.app->desktopTakeover.keyColour.red, 1);
      c.end(r);
    });
    r.s.at(16, [&] {
      EXPECT_EQ(r.app->settings.overlayRed, 1);
      r.s.pressEsc();
    });
    EXPECT_EQ(r.run("marivelle /s"), 0);
    // The exit wrote the display group with its defaults of 1, 20 and off, not the 255, 120 and on
    // left in the sheet. The values are present, so this is a store that took place and not one
    // that was skipped.
    EXPECT_EQ(r.stored("Overlay Color Red"), Bytes{1});
    EXPECT_EQ(r.stored("Texture Change Interval"), int32Bytes(20));
    EXPECT_EQ(r.stored("Overlay"), Bytes{0});
  }
}

}  // namespace
}  // namespace marivelle::app
