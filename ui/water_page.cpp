/*
 * Lays out the options page for rain and waves and moves values between its controls and the
 * settings. Two binding tables tie the sliders and check boxes to settings, and the loops that
 * show or take values run over those tables. Initialising shows the bound values, a slider move
 * writes its field straight away, and the restore button resets the settings and shows them again.
 * Check boxes take another path: the handler ignores clicks on them, and their state reaches the
 * settings through a separate call. The page object itself keeps no state.
 */
#include "ui/water_page.h"

#include <string_view>

namespace marivelle::ui {
namespace {

using platform::ControlKind;
using namespace water_controls;

// Each text is used both in a binding row and in the page definition, so a wording changed here
// stays the same in both.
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

// The two strings of a row are independent: the effect interval row carries "Water Effect
// Interval" while the page reads "Effect Change Interval". Slider ids must stay unique, because a
// move is applied to every row that matches.
const std::array<SliderBinding, 6> kWaterSliders = {{
    {kRainDensity, kRainDensityValue, "Rain Density", kRainDensityText},
    {kEffectInterval, kEffectIntervalValue, "Water Effect Interval", kEffectIntervalText},
    {kIntensity, kIntensityValue, "Qiang Du", kIntensityText},
    {kWaveWidth, kWaveWidthValue, "Kuan Du", kWaveWidthText},
    {kAttenuation, kAttenuationValue, "Shuai Jian", kAttenuationText},
    {kWaveNumber, kWaveNumberValue, "Wave Number", kWaveNumberText},
}};

// A new check box needs a row here as well as a control in the page definition; without the row it
// is neither shown nor taken over.
const std::array<CheckBoxBinding, 3> kWaterCheckBoxes = {{
    {kEnableRain, "Rain", kEnableRainText},
    {kEnableSmooth, "Enable Smooth", kEnableSmoothText},
    {kEnableWave, "Enable Wave", kEnableWaveText},
}};

platform::PageDefinition waterPageDefinition() {
  // In the order the keyboard goes through them; the value labels' texts are placeholders
  // until the page shows the values.
  const auto text = [](std::string_view t) { return std::string(t); };
  // Rectangles are left, top, width and height: the group box spans 5 to 275 of the 280 across and
  // 5 to 138 of the 144 down. Id 0 goes to controls the page does not address later.
  return {"Water",
          {0, 0, 280, 144},
          {
              {ControlKind::GroupBox, 0, "Water Parameters", {5, 5, 270, 133}},
              {ControlKind::CheckBox, kEnableRain, text(kEnableRainText), {15, 14, 65, 12}},
              {ControlKind::Label, kRainDensityValue, "0", {145, 12, 19, 11}},
              {ControlKind::Label, 0, text(kRainDensityText), {14, 27, 45, 9}},
              {ControlKind::Slider, kRainDensity, "", {74, 25, 192, 13}},
              {ControlKind::Label, 0, text(kEffectIntervalText), {14, 42, 75, 8}},
              {ControlKind::Slider, kEffectInterval, "", {94, 41, 102, 13}},
              {ControlKind::Label, kEffectIntervalValue, "0", {205, 42, 24, 10}},
              {ControlKind::Label, 0, "seconds", {239, 41, 29, 10}},
              {ControlKind::Label, 0, text(kIntensityText), {14, 55, 34, 9}},
              {ControlKind::Slider, kIntensity, "", {62, 54, 176, 13}},
              {ControlKind::Label, kIntensityValue, "0", {250, 56, 15, 9}},
              {ControlKind::Label, 0, text(kWaveWidthText), {14, 69, 40, 9}},
              {ControlKind::Slider, kWaveWidth, "", {62, 68, 176, 13}},
              {ControlKind::Label, kWaveWidthValue, "0", {250, 70, 15, 8}},
              {ControlKind::Label, 0, text(kAttenuationText), {14, 83, 39, 9}},
              {ControlKind::Slider, kAttenuation, "", {62, 84, 176, 13}},
              {ControlKind::Label, kAttenuationValue, "0", {250, 85, 15, 9}},
              {ControlKind::Label, 0, text(kWaveNumberText), {14, 97, 47, 9}},
              {ControlKind::Slider, kWaveNumber, "", {62, 99, 176, 13}},
              {ControlKind::Label, kWaveNumberValue, "0", {250, 100, 15, 9}},
              {ControlKind::PushButton, kRestoreDefaults, "Restore Default All", {18, 114, 82, 17}},
              {ControlKind::CheckBox, kEnableSmooth, text(kEnableSmoothText), {117, 117, 60, 11}},
              {ControlKind::CheckBox, kEnableWave, text(kEnableWaveText), {196, 116, 58, 11}},
          },
          {}};
}

// Only reads the settings, so it serves both the first display and the refresh after a restore.
void WaterPage::showAll(platform::PageHandle page, const settings::Settings& settings,
                        platform::DialogToolkit& dialogs) const {
  for (const CheckBoxBinding& box : kWaterCheckBoxes) showCheckBox(dialogs, page, box, settings);
  for (const SliderBinding& slider : kWaterSliders) showSlider(dialogs, page, slider, settings);
}

void WaterPage::handle(const platform::PageNotification& notification, settings::Settings& settings,
                       platform::DialogToolkit& dialogs) const {
  const platform::PageHandle page = notification.page;
  switch (notification.event) {
    case platform::PageEvent::Initialise:
      showAll(page, settings, dialogs);
      dialogs.setSliderTicks(page, kRainDensity, kRainTickEvery);
      break;
    // A control without a row in the table, such as one added to the layout alone, falls through
    // the loop and changes nothing.
    case platform::PageEvent::SliderMoved:
      // Nothing more: the running water reads the field when it next needs it.
      for (const SliderBinding& slider : kWaterSliders)
        if (slider.slider == notification.control)
          takeSliderPosition(dialogs, page, slider, settings);
      break;
    case platform::PageEvent::Command:
      // The defaults are in force at once and stored only by an OK.
      if (notification.control == kRestoreDefaults) {
        settings::restoreWaterDefaults(settings);
        // The controls still show the old values after the reset, so they are filled again from
        // the settings.
        showAll(page, settings, dialogs);
      }
      break;
    // Slider values are already in the settings by now, and this handler does not undo them.
    case platform::PageEvent::Apply:
    case platform::PageEvent::Destroyed:
      break;
  }
}

// Until this runs, a changed tick exists only in the control. The toolkit is const here because
// the page is read and not altered.
void WaterPage::takeCheckBoxes(platform::PageHandle page, settings::Settings& settings,
                               const platform::DialogToolkit& dialogs) const {
  for (const CheckBoxBinding& box : kWaterCheckBoxes) takeCheckBox(dialogs, page, box, settings);
}

}  // namespace marivelle::ui
