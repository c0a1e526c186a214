#pragma once
// The options' "Display" page: the pictures folder and how its pictures fit the screen,
// picture change and its interval, desktop mode and the overlay colour with a sample
// painted in it, the frame rate and what running on the battery does. The sliders write
// their fields the moment they move; the folder chosen with "Browse" waits in the page until
// OK, and so do the two check boxes and the two lists. A slider greys out while its check
// box is off. What OK does with them beyond Settings (the
// fade, the mode switch, the catalogue, the store), and what a sheet ended otherwise puts
// back, are the application's.

#include <array>
#include <cstdint>
#include <string>

#include "platform/dialog.h"
#include "settings/settings.h"
#include "ui/option_bindings.h"

namespace marivelle::ui {

namespace display_controls {
inline constexpr int kFolder = 1025;
inline constexpr int kBrowse = 1024;
inline constexpr int kPictureChange = 1029;
inline constexpr int kChangeInterval = 1011;
inline constexpr int kChangeIntervalValue = 1045;
inline constexpr int kDesktopMode = 1030;
inline constexpr int kColourSample = 1039;
inline constexpr int kRed = 1008;
inline constexpr int kGreen = 1009;
inline constexpr int kBlue = 1010;
inline constexpr int kRedValue = 1041;
inline constexpr int kGreenValue = 1042;
inline constexpr int kBlueValue = 1043;
inline constexpr int kPictureFit = 1050;
// The captions, and the unit after the interval, greyed out with their sliders.
inline constexpr int kChangeIntervalCaption = 1121;
inline constexpr int kChangeIntervalUnit = 1122;
inline constexpr int kRedCaption = 1123;
inline constexpr int kGreenCaption = 1124;
inline constexpr int kBlueCaption = 1125;
inline constexpr int kFrameRate = 1051;
inline constexpr int kFrameRateValue = 1052;
inline constexpr int kOnBattery = 1053;
}  // namespace display_controls

inline constexpr std::string_view kBrowseTitle = "Please Choose the Pictures Folder";
// Under the colour: what desktop mode does with it.
inline constexpr std::string_view kKeyColourText =
    "Desktop mode shows the water where the desktop has this colour.";

extern const std::array<SliderBinding, 5> kDisplaySliders;
extern const std::array<CheckBoxBinding, 2> kDisplayCheckBoxes;
extern const std::array<ChoiceBinding, 2> kDisplayChoices;
// The interval belongs to the picture change, the colour to desktop mode.
extern const std::array<SwitchedControls, 2> kDisplaySwitchedControls;
// What the page calls the folder, for lists of the options.
extern const std::string_view kFolderShownAs;

platform::PageDefinition displayPageDefinition();

class DisplayPage {
 public:
  // What the user chose on the page, for OK.
  struct Choices {
    bool pictureChange = false;
    bool desktopMode = false;
    std::string folder;  // as the browser gave it, or the stored one
    std::uint8_t pictureFit = 0;
    std::uint8_t onBattery = 0;
  };

  // Initialisation, slider moves (the colour sample follows the colour at once), the check
  // boxes' clicks, "Browse" and the page's end; OK is the application's, with choices().
  // What it changes in Settings goes through `edits`.
  void handle(const platform::PageNotification& notification, settings::Settings& settings,
              SettingsEdits& edits, platform::DialogToolkit& dialogs);
  Choices choices(platform::PageHandle page, const platform::DialogToolkit& dialogs) const;
  const std::string& pendingFolder() const { return pendingFolder_; }

 private:
  void browse(platform::PageHandle page, platform::DialogToolkit& dialogs);

  // The folder chosen with "Browse" and not applied yet.
  std::string pendingFolder_;
};

}  // namespace marivelle::ui
