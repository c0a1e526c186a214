/*
 * Lays out the Water page and moves values between its controls and Settings. The tables tie
 * control numbers to stored value names and to the switches that grey them out, and showAll,
 * handle and takeCheckBoxes walk these tables instead of naming controls one by one. Slider moves
 * and restored defaults reach Settings at once, recorded in SettingsEdits so they can be undone;
 * check boxes reach it only through takeCheckBoxes.
 */
#include "ui/water_page.h"

#include <string_view>
#include <utility>
#include <vector>

namespace marivelle::ui {
namespace {

using platform::ControlKind;
using namespace water_controls;

// Each text is used twice, in a binding and in the page's layout, so the two cannot drift apart.
constexpr std::string_view kRainDensityText = "Rain Density";
constexpr std::string_view kEffectIntervalText = "Effect Change Interval";
constexpr std::string_view kIntensityText = "Intensity";
constexpr std::string_view kWaveWidthText = "Wave Width";
constexpr std::string_view kAttenuationText = "Attenuation";
constexpr std::string_view kWaveNumberText = "Wave Number";
constexpr std::string_view kEnableRainText = "Enable Rain";
constexpr std::string_view kEnableSmoothText = "Enable Smooth";
constexpr std::string_view kEnableWaveText = "Enable Wave";

}  // namespace

// The third entry is the key boundField looks up and need not match the text shown: "Qiang Du"
// appears as "Intensity". Rewording a label must leave the key alone.
const std::array<SliderBinding, 6> kWaterSliders = {{
    {kRainDensity, kRainDensityValue, "Rain Density", kRainDensityText},
    {kEffectInterval, kEffectIntervalValue, "Water Effect Interval", kEffectIntervalText},
    {kIntensity, kIntensityValue, "Qiang Du", kIntensityText},
    {kWaveWidth, kWaveWidthValue, "Kuan Du", kWaveWidthText},
    {kAttenuation, kAttenuationValue, "Shuai Jian", kAttenuationText},
    {kWaveNumber, kWaveNumberValue, "Wave Number", kWaveNumberText},
}};

const std::array<CheckBoxBinding, 3> kWaterCheckBoxes = {{
    {kEnableRain, "Rain", kEnableRainText},
    {kEnableSmooth, "Enable Smooth", kEnableSmoothText},
    {kEnableWave, "Enable Wave", kEnableWaveText},
}};

// The switch table keeps spans over these arrays, so they need static lifetime. Captions and value
// labels are listed with their slider so that a whole row greys out together; the Attenuation row
// is in no list and follows no switch.
constexpr int kRainControls[] = {kRainDensity, kRainDensityValue, kRainDensityCaption};
constexpr int kWaveControls[] = {kEffectInterval,     kEffectIntervalValue, kEffectIntervalCaption,
                                 kEffectIntervalUnit, kWaveNumber,          kWaveNumberValue,
                                 kWaveNumberCaption};
constexpr int kDropControls[] = {kIntensity, kIntensityValue, kIntensityCaption,
                                 kWaveWidth, kWaveWidthValue, kWaveWidthCaption};

// With rain off and waves on, the first group is grey and the other two are usable; the last goes
// grey only when both boxes are clear.
const std::array<SwitchedControls, 3> kWaterSwitchedControls = {{
    {{kEnableRain, 0}, kRainControls},
    {{kEnableWave, 0}, kWaveControls},
    {{kEnableRain, kEnableWave}, kDropControls},
}};

platform::PageDefinition waterPageDefinition() {
  // In the order the keyboard goes through them; the value labels' texts are placeholders
  // until the page shows the values. Every slider row has the same columns: its caption, the
  // slider, its value just right of it (and the unit after that), so the values line up and
  // no caption runs into its slider.
  const auto text = [](std::string_view t) { return std::string(t); };
  // The columns leave gaps: captions end at 92 before 96, sliders at 216 before 220, values at 234
  // before 236, and the unit at 266, inside the group box that ends at 275.
  constexpr int kCaption = 14, kSlider = 96, kValue = 220, kUnit = 236;
  constexpr int kCaptionWidth = 78, kSliderWidth = 120, kValueWidth = 14, kUnitWidth = 30;
  // Labels are 9 high and sliders 13, so an offset of 2 centres the text on its slider.
  const auto row = [&](int y, int caption, std::string_view name, int slider, int value) {
    return std::array<platform::ControlDefinition, 3>{{
        {ControlKind::Label, caption, text(name), {kCaption, y + 2, kCaptionWidth, 9}},
        {ControlKind::Slider, slider, "", {kSlider, y, kSliderWidth, 13}},
        {ControlKind::Label, value, "0", {kValue, y + 2, kValueWidth, 9}},
    }};
  };
  std::vector<platform::ControlDefinition> controls = {
      {ControlKind::GroupBox, 0, "Water Parameters", {5, 5, 270, 180}},
      {ControlKind::CheckBox, kEnableRain, text(kEnableRainText), {kCaption, 16, 70, 12}},
  };
  const auto add = [&](const auto& rowControls) {
    controls.insert(controls.end(), rowControls.begin(), rowControls.end());
  };
  add(row(32, kRainDensityCaption, kRainDensityText, kRainDensity, kRainDensityValue));
  add(row(52, kEffectIntervalCaption, kEffectIntervalText, kEffectInterval, kEffectIntervalValue));
  // 54 is this row's 52 plus the label offset of 2; keep them in step when moving the row.
  controls.push_back(
      {ControlKind::Label, kEffectIntervalUnit, "seconds", {kUnit, 54, kUnitWidth, 9}});
  add(row(72, kIntensityCaption, kIntensityText, kIntensity, kIntensityValue));
  add(row(92, kWaveWidthCaption, kWaveWidthText, kWaveWidth, kWaveWidthValue));
  // The caption has number 0 because nothing needs to address it.
  add(row(112, 0, kAttenuationText, kAttenuation, kAttenuationValue));
  add(row(132, kWaveNumberCaption, kWaveNumberText, kWaveNumber, kWaveNumberValue));
  // The button is 17 high from 158 and the boxes 11 high from 161, which puts their middles on one
  // line.
  controls.insert(
      controls.end(),
      {
          {ControlKind::PushButton,
           kRestoreDefaults,
           "Restore Default All",
           {kCaption, 158, 90, 17}},
          {ControlKind::CheckBox, kEnableSmooth, text(kEnableSmoothText), {118, 161, 72, 11}},
          {ControlKind::CheckBox, kEnableWave, text(kEnableWaveText), {198, 161, 70, 11}},
      });
  // The page's procedure is filled in afterwards by OptionsSheet::open.
  return {"Water", {0, 0, kOptionsPageWidth, kOptionsPageHeight}, std::move(controls), {}};
}

// Check boxes are set first, because the greying at the end reads the switches from the page and
// not from Settings.
void WaterPage::showAll(platform::PageHandle page, const settings::Settings& settings,
                        platform::DialogToolkit& dialogs) const {
  for (const CheckBoxBinding& box : kWaterCheckBoxes) showCheckBox(dialogs, page, box, settings);
  for (const SliderBinding& slider : kWaterSliders) showSlider(dialogs, page, slider, settings);
  showSwitchedControls(dialogs, page, kWaterSwitchedControls);
}

void WaterPage::handle(const platform::PageNotification& notification, settings::Settings& settings,
                       SettingsEdits& edits, platform::DialogToolkit& dialogs) const {
  const platform::PageHandle page = notification.page;
  switch (notification.event) {
    case platform::PageEvent::Initialise:
      showAll(page, settings, dialogs);
      dialogs.setSliderTicks(page, kRainDensity, kRainTickEvery);
      break;
    case platform::PageEvent::SliderMoved:
      // Nothing more: the running water reads the field when it next needs it.
      for (const SliderBinding& slider : kWaterSliders)
        if (slider.slider == notification.control)
          takeSliderPosition(dialogs, page, slider, settings, edits);
      break;
    case platform::PageEvent::Command:
      // The defaults are in force at once and stored only by an OK.
      if (notification.control == kRestoreDefaults) {
        // The defaults go into a copy and then field by field through edits.set, which remembers
        // the old values; restoring straight into settings would leave undo with nothing to put
        // back. Fields of other groups are not touched.
        settings::Settings defaults = settings;
        settings::restoreWaterDefaults(defaults);
        for (const settings::SettingField& field : settings::kSettingFields)
          if (field.group == settings::SettingsGroup::Water)
            edits.set(settings, field, field.get(defaults));
        // This also resets the check boxes to what Settings holds, so ticks not yet taken over are
        // lost.
        showAll(page, settings, dialogs);
      } else {
        // A check box waits for OK; what it switches greys out, or comes back, at once.
        showSwitchedControls(dialogs, page, kWaterSwitchedControls);
      }
      break;
    // Nothing to do for the page itself; what an OK or the sheet's end sets going belongs to the
    // caller's procedure.
    case platform::PageEvent::Apply:
    case platform::PageEvent::Destroyed:
      break;
  }
}

// Writes past SettingsEdits, so undo cannot take these changes back: call it only once the user's
// choices are to stay.
void WaterPage::takeCheckBoxes(platform::PageHandle page, settings::Settings& settings,
                               const platform::DialogToolkit& dialogs) const {
  for (const CheckBoxBinding& box : kWaterCheckBoxes) takeCheckBox(dialogs, page, box, settings);
}

}  // namespace marivelle::ui
