#include "ui/display_page.h"

#include <string_view>

namespace marivelle::ui {
namespace {

using platform::ControlKind;
using namespace display_controls;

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

const std::array<ChoiceBinding, 2> kDisplayChoices = {{
    {kPictureFit, "Picture Fit", kFitText},
    {kOnBattery, "On Battery", kOnBatteryText},
}};

const std::string_view kFolderShownAs = "Current Picture Path";

platform::PageDefinition displayPageDefinition() {
  const auto text = [](std::string_view t) { return std::string(t); };
  platform::ControlDefinition fit{ControlKind::DropDownList, kPictureFit, "", {208, 10, 60, 12}};
  fit.items = choiceLines(kDisplayChoices[0]);
  platform::ControlDefinition onBattery{
      ControlKind::DropDownList, kOnBattery, "", {166, 154, 100, 12}};
  onBattery.items = choiceLines(kDisplayChoices[1]);
  return {"Display",
          {0, 0, 280, 174},
          {
              {ControlKind::GroupBox, 0, "Pictures Settings", {5, 5, 270, 61}},
              {ControlKind::Label, 0, text(kFolderText), {14, 13, 78, 8}},
              // Beside the folder, above "Browse": how that folder's pictures meet the screen.
              {ControlKind::Label, 0, text(kFitText) + ":", {160, 13, 44, 8}},
              fit,
              {ControlKind::ReadOnlyEdit, kFolder, "", {14, 24, 187, 12}},
              {ControlKind::PushButton, kBrowse, "Browse", {208, 23, 60, 15}},
              {ControlKind::CheckBox, kPictureChange, text(kPictureChangeText), {11, 39, 64, 10}},
              {ControlKind::Label, 0, text(kIntervalText), {88, 40, 80, 8}},
              {ControlKind::Slider, kChangeInterval, "", {26, 51, 174, 12}},
              {ControlKind::Label, kChangeIntervalValue, "0", {211, 53, 21, 9}},
              {ControlKind::Label, 0, "seconds", {239, 53, 27, 8}},
              {ControlKind::GroupBox, 0, "Overlay Desktop Settings", {5, 67, 270, 71}},
              {ControlKind::CheckBox, kDesktopMode, text(kDesktopModeText), {12, 76, 87, 10}},
              {ControlKind::Label, kColourSample, "Sample Color", {13, 88, 96, 44}},
              {ControlKind::Label, 0, "This feature requires X11 shared memory", {118, 77, 143, 8}},
              {ControlKind::Label, 0, text(kRedText), {115, 92, 20, 8}},
              {ControlKind::Label, 0, text(kGreenText), {115, 108, 20, 8}},
              {ControlKind::Label, 0, text(kBlueText), {115, 124, 20, 8}},
              {ControlKind::Slider, kRed, "", {143, 92, 100, 12}},
              {ControlKind::Slider, kGreen, "", {143, 107, 100, 12}},
              {ControlKind::Slider, kBlue, "", {143, 122, 100, 12}},
              {ControlKind::Label, kRedValue, "0", {252, 92, 16, 8}},
              {ControlKind::Label, kGreenValue, "0", {252, 108, 16, 8}},
              {ControlKind::Label, kBlueValue, "0", {252, 124, 16, 8}},
              {ControlKind::GroupBox, 0, "Frame Settings", {5, 139, 270, 31}},
              {ControlKind::Label, 0, text(kFrameRateText) + ":", {12, 148, 44, 8}},
              {ControlKind::Slider, kFrameRate, "", {10, 156, 100, 12}},
              {ControlKind::Label, kFrameRateValue, "0", {112, 158, 14, 8}},
              {ControlKind::Label, 0, "a second", {127, 158, 30, 8}},
              {ControlKind::Label, 0, text(kOnBatteryText) + ":", {166, 145, 60, 8}},
              onBattery,
          },
          {}};
}

void DisplayPage::handle(const platform::PageNotification& notification,
                         settings::Settings& settings, platform::DialogToolkit& dialogs) {
  const platform::PageHandle page = notification.page;
  switch (notification.event) {
    case platform::PageEvent::Initialise:
      for (const CheckBoxBinding& box : kDisplayCheckBoxes)
        showCheckBox(dialogs, page, box, settings);
      pendingFolder_ = std::string(settings.folder());
      dialogs.setControlText(page, kFolder, pendingFolder_);
      for (const SliderBinding& slider : kDisplaySliders)
        showSlider(dialogs, page, slider, settings);
      for (const ChoiceBinding& choice : kDisplayChoices)
        showChoice(dialogs, page, choice, settings);
      dialogs.setControlColour(page, kColourSample, sampleColour(settings));
      break;
    case platform::PageEvent::SliderMoved:
      for (const SliderBinding& slider : kDisplaySliders) {
        if (slider.slider != notification.control) continue;
        takeSliderPosition(dialogs, page, slider, settings);
        // The key colour of desktop mode itself changes only at the next start.
        if (slider.slider != kChangeInterval && slider.slider != kFrameRate)
          dialogs.setControlColour(page, kColourSample, sampleColour(settings));
      }
      break;
    case platform::PageEvent::Command:
      if (notification.control == kBrowse) browse(page, dialogs);
      break;
    case platform::PageEvent::Destroyed:
      pendingFolder_.clear();
      break;
    case platform::PageEvent::Apply:
      break;
  }
}

void DisplayPage::browse(platform::PageHandle page, platform::DialogToolkit& dialogs) {
  const std::optional<std::string> chosen =
      dialogs.browseForFolder(page, std::string(kBrowseTitle), pendingFolder_);
  // A path the store could not hold would name another folder once cut: it is not taken,
  // as a choice that has no path is not.
  if (!chosen || chosen->empty() || chosen->size() >= settings::kPictureFolderSize ||
      chosen->find('\0') != std::string::npos)
    return;
  pendingFolder_ = *chosen;
  dialogs.setControlText(page, kFolder, pendingFolder_);
}

DisplayPage::Choices DisplayPage::choices(platform::PageHandle page,
                                          const platform::DialogToolkit& dialogs) const {
  return {dialogs.isChecked(page, kPictureChange), dialogs.isChecked(page, kDesktopMode),
          pendingFolder_, static_cast<std::uint8_t>(chosenValue(dialogs, page, kDisplayChoices[0])),
          static_cast<std::uint8_t>(chosenValue(dialogs, page, kDisplayChoices[1]))};
}

}  // namespace marivelle::ui
