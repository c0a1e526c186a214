/*
 * Builds the page's controls and moves values between them and Settings. The binding tables tie
 * control numbers to stored values, and the helpers for sliders, check boxes and lists work from
 * these tables. On Initialise the page is filled from Settings; after that slider moves go into
 * Settings at once through SettingsEdits, while the folder, check boxes and lists are only read by
 * choices(). The pending folder is the page's one piece of state, and it lives from Initialise to
 * Destroyed.
 */
#include "ui/display_page.h"

#include <string_view>
#include <vector>

namespace marivelle::ui {
namespace {

using platform::ControlKind;
using namespace display_controls;

// Several of these serve both as captions on the page and as names in the binding tables, so the
// two cannot drift apart. The colon is added, or left out, where the two uses differ.
constexpr std::string_view kFolderText = "Current Picture Path:";
constexpr std::string_view kFitText = "Picture Fit";
constexpr std::string_view kPictureChangeText = "Picture Change";
constexpr std::string_view kIntervalText = "Picture Change Interval:";
constexpr std::string_view kDesktopModeText = "Enable Desktop Mode";
constexpr std::string_view kRedText = "Red";
constexpr std::string_view kGreenText = "Green";
constexpr std::string_view kBlueText = "Blue";
constexpr std::string_view kFrameRateText = "Frame Rate";
constexpr std::string_view kOnBatteryText = "On Battery";

platform::Colour sampleColour(const settings::Settings& settings) {
  return {settings.overlayRed, settings.overlayGreen, settings.overlayBlue};
}

}  // namespace

// Slider, label for its value, name of the stored value, name shown to the user. The stored name
// must be that of a setting that is not text, since boundField aborts on anything else; changing
// the shown name does not affect the store.
const std::array<SliderBinding, 5> kDisplaySliders = {{
    {kChangeInterval, kChangeIntervalValue, "Texture Change Interval", "Picture Change Interval"},
    {kRed, kRedValue, "Overlay Color Red", kRedText},
    {kGreen, kGreenValue, "Overlay Color Green", kGreenText},
    {kBlue, kBlueValue, "Overlay Color Blue", kBlueText},
    {kFrameRate, kFrameRateValue, "Frame Rate", kFrameRateText},
}};

const std::array<CheckBoxBinding, 2> kDisplayCheckBoxes = {{
    {kPictureChange, "Texture Change", kPictureChangeText},
    {kDesktopMode, "Overlay", kDesktopModeText},
}};

// The order counts: displayPageDefinition and choices() take the picture fit from index 0 and the
// battery choice from index 1, so swapping the rows would swap the two settings.
const std::array<ChoiceBinding, 2> kDisplayChoices = {{
    {kPictureFit, "Picture Fit", kFitText},
    {kOnBattery, "On Battery", kOnBatteryText},
}};

const std::string_view kFolderShownAs = "Current Picture Path";

constexpr int kIntervalControls[] = {kChangeInterval, kChangeIntervalValue, kChangeIntervalCaption,
                                     kChangeIntervalUnit};
constexpr int kColourControls[] = {kRed,          kRedValue, kRedCaption, kGreen,      kGreenValue,
                                   kGreenCaption, kBlue,     kBlueValue,  kBlueCaption};

// The 0 stands for an unused second switch, which showSwitchedControls skips.
const std::array<SwitchedControls, 2> kDisplaySwitchedControls = {{
    {{kPictureChange, 0}, kIntervalControls},
    {{kDesktopMode, 0}, kColourControls},
}};

// Rectangles are left, top, width and height. Controls that are not addressed again have the
// number 0; the others need theirs, because handle() and choices() find them by it. Texts of "0"
// and empty texts are filled in on Initialise.
platform::PageDefinition displayPageDefinition() {
  // Each value just right of its slider, the unit after it. Below the two groups, the two
  // rows of the frames.
  const auto text = [](std::string_view t) { return std::string(t); };
  platform::ControlDefinition fit{ControlKind::DropDownList, kPictureFit, "", {206, 41, 62, 13}};
  fit.items = choiceLines(kDisplayChoices[0]);
  // One colour's caption, slider and value. The texts sit 2 lower than the slider to line up with
  // it: for y = 100 the slider is at 100 and both texts at 102. The slider ends at 146 + 98 = 244,
  // just before the value at 248.
  const auto colourRow = [&](int y, int caption, std::string_view name, int slider, int value) {
    return std::array<platform::ControlDefinition, 3>{{
        {ControlKind::Label, caption, text(name), {118, y + 2, 24, 9}},
        {ControlKind::Slider, slider, "", {146, y, 98, 13}},
        {ControlKind::Label, value, "0", {248, y + 2, 18, 9}},
    }};
  };
  std::vector<platform::ControlDefinition> controls = {
      {ControlKind::GroupBox, 0, "Pictures Settings", {5, 5, 270, 67}},
      {ControlKind::Label, 0, text(kFolderText), {14, 15, 90, 8}},
      {ControlKind::ReadOnlyEdit, kFolder, "", {14, 25, 188, 12}},
      {ControlKind::PushButton, kBrowse, "Browse", {208, 24, 60, 15}},
      {ControlKind::CheckBox, kPictureChange, text(kPictureChangeText), {14, 42, 80, 11}},
      // How the folder's pictures meet the screen.
      {ControlKind::Label, 0, text(kFitText) + ":", {160, 43, 44, 9}},
      fit,
      {ControlKind::Label, kChangeIntervalCaption, text(kIntervalText), {14, 58, 86, 9}},
      {ControlKind::Slider, kChangeInterval, "", {104, 56, 112, 13}},
      {ControlKind::Label, kChangeIntervalValue, "0", {220, 58, 14, 9}},
      {ControlKind::Label, kChangeIntervalUnit, "seconds", {236, 58, 30, 9}},
      {ControlKind::GroupBox, 0, "Overlay Desktop Settings", {5, 75, 270, 82}},
      {ControlKind::CheckBox, kDesktopMode, text(kDesktopModeText), {14, 86, 96, 11}},
      {ControlKind::Label, 0, "This feature requires X11 shared memory", {118, 87, 150, 9}},
      {ControlKind::Label, kColourSample, "Sample Color", {14, 100, 96, 41}},
  };
  // Rows 14 apart with sliders 13 high leave a gap of 1. They span 100 to 128 + 13 = 141, the same
  // height as the colour sample beside them, which starts at 100 and is 41 high.
  for (const auto& row : {colourRow(100, kRedCaption, kRedText, kRed, kRedValue),
                          colourRow(114, kGreenCaption, kGreenText, kGreen, kGreenValue),
                          colourRow(128, kBlueCaption, kBlueText, kBlue, kBlueValue)})
    controls.insert(controls.end(), row.begin(), row.end());
  controls.push_back({ControlKind::Label, 0, std::string(kKeyColourText), {14, 144, 254, 9}});
  platform::ControlDefinition onBattery{ControlKind::DropDownList, kOnBattery, "", {104, 175, 112, 13}};
  onBattery.items = choiceLines(kDisplayChoices[1]);
  const platform::ControlDefinition frames[] = {
      {ControlKind::Label, 0, text(kFrameRateText) + ":", {14, 163, 86, 9}},
      {ControlKind::Slider, kFrameRate, "", {104, 161, 112, 13}},
      {ControlKind::Label, kFrameRateValue, "0", {220, 163, 14, 9}},
      {ControlKind::Label, 0, "a second", {236, 163, 32, 9}},
      {ControlKind::Label, 0, text(kOnBatteryText) + ":", {14, 177, 86, 9}},
      onBattery,
  };
  controls.insert(controls.end(), std::begin(frames), std::end(frames));
  return {"Display", {0, 0, kOptionsPageWidth, kOptionsPageHeight}, std::move(controls), {}};
}

void DisplayPage::handle(const platform::PageNotification& notification,
                         settings::Settings& settings, SettingsEdits& edits,
                         platform::DialogToolkit& dialogs) {
  const platform::PageHandle page = notification.page;
  switch (notification.event) {
    case platform::PageEvent::Initialise:
      for (const CheckBoxBinding& box : kDisplayCheckBoxes)
        showCheckBox(dialogs, page, box, settings);
      // Starting from the stored folder means choices() returns it unchanged when nothing is
      // picked with "Browse".
      pendingFolder_ = std::string(settings.folder());
      dialogs.setControlText(page, kFolder, pendingFolder_);
      for (const SliderBinding& slider : kDisplaySliders)
        showSlider(dialogs, page, slider, settings);
      for (const ChoiceBinding& choice : kDisplayChoices)
        showChoice(dialogs, page, choice, settings);
      dialogs.setControlColour(page, kColourSample, sampleColour(settings));
      // Comes after the check boxes are set, because it reads their state back from the page to
      // decide what is greyed out.
      showSwitchedControls(dialogs, page, kDisplaySwitchedControls);
      break;
    case platform::PageEvent::SliderMoved:
      for (const SliderBinding& slider : kDisplaySliders) {
        // A control that is in no row of the table changes nothing.
        if (slider.slider != notification.control) continue;
        takeSliderPosition(dialogs, page, slider, settings, edits);
        // The key colour of desktop mode itself changes only at the next start.
        if (slider.slider != kChangeInterval && slider.slider != kFrameRate)
          dialogs.setControlColour(page, kColourSample, sampleColour(settings));
      }
      break;
    case platform::PageEvent::Command:
      // Any other command refreshes the greyed-out state, whichever control sent it; this only
      // repeats what the check boxes say, so an extra call does no harm.
      if (notification.control == kBrowse) {
        browse(page, dialogs);
      } else {
        // A check box waits for OK; what it switches greys out, or comes back, at once.
        showSwitchedControls(dialogs, page, kDisplaySwitchedControls);
      }
      break;
    case platform::PageEvent::Destroyed:
      // The folder is gone from here on, so choices() has to be read before the page is destroyed.
      pendingFolder_.clear();
      break;
    // Nothing is stored here; the waiting values are handed out by choices().
    case platform::PageEvent::Apply:
      break;
  }
}

void DisplayPage::browse(platform::PageHandle page, platform::DialogToolkit& dialogs) {
  // The browser opens at the pending folder, so a second "Browse" goes on from the first choice,
  // not from the stored one.
  const std::optional<std::string> chosen =
      dialogs.browseForFolder(page, std::string(kBrowseTitle), pendingFolder_);
  // A path the store could not hold would name another folder once cut: it is not taken,
  // as a choice that has no path is not.
  if (!chosen || chosen->empty() || chosen->size() >= settings::kPictureFolderSize ||
      chosen->find('\0') != std::string::npos)
    return;
  // Reached only with a usable path; after each return above, the page keeps both the earlier
  // folder and its text.
  pendingFolder_ = *chosen;
  dialogs.setControlText(page, kFolder, pendingFolder_);
}

// The values must stand in the order of the members of Choices. The lists' values have already
// been clamped to their fields' ranges by chosenValue before they are narrowed to a byte.
DisplayPage::Choices DisplayPage::choices(platform::PageHandle page,
                                          const platform::DialogToolkit& dialogs) const {
  return {dialogs.isChecked(page, kPictureChange), dialogs.isChecked(page, kDesktopMode),
          pendingFolder_, static_cast<std::uint8_t>(chosenValue(dialogs, page, kDisplayChoices[0])),
          static_cast<std::uint8_t>(chosenValue(dialogs, page, kDisplayChoices[1]))};
}

}  // namespace marivelle::ui
