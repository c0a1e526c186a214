#pragma once
// The options' "Water" page: rain, the wave sources' effect interval, the drops' intensity
// and width, the damping, the number of wave sources, smoothing. Its sliders write their
// fields the moment they move, so the running water follows them, and grey out while the
// check boxes leave nothing for them to act on; its check boxes are taken over on OK. What
// OK does beyond the page (the wave sources rebuilt, the group stored) and what a sheet
// ended otherwise puts back are the application's.

#include <array>

#include "platform/dialog.h"
#include "settings/settings.h"
#include "ui/option_bindings.h"

namespace marivelle::ui {

namespace water_controls {
inline constexpr int kEnableRain = 1015;
inline constexpr int kRainDensity = 1009;
inline constexpr int kRainDensityValue = 1031;
inline constexpr int kEffectInterval = 1017;
inline constexpr int kEffectIntervalValue = 1046;
inline constexpr int kIntensity = 1008;
inline constexpr int kIntensityValue = 1032;
inline constexpr int kWaveWidth = 1048;
inline constexpr int kWaveWidthValue = 1049;
inline constexpr int kAttenuation = 1010;
inline constexpr int kAttenuationValue = 1033;
inline constexpr int kWaveNumber = 1011;
inline constexpr int kWaveNumberValue = 1034;
inline constexpr int kRestoreDefaults = 1024;
inline constexpr int kEnableSmooth = 1021;
inline constexpr int kEnableWave = 1020;
// The captions, and the unit after the effect interval, greyed out with their sliders.
inline constexpr int kRainDensityCaption = 1101;
inline constexpr int kEffectIntervalCaption = 1102;
inline constexpr int kEffectIntervalUnit = 1103;
inline constexpr int kIntensityCaption = 1104;
inline constexpr int kWaveWidthCaption = 1105;
inline constexpr int kWaveNumberCaption = 1107;
inline constexpr int kRainTickEvery = 10;
}  // namespace water_controls

extern const std::array<SliderBinding, 6> kWaterSliders;
extern const std::array<CheckBoxBinding, 3> kWaterCheckBoxes;
// Rain Density belongs to the rain, the effect interval and the number to the wave sources,
// and the drops' intensity and width to both.
extern const std::array<SwitchedControls, 3> kWaterSwitchedControls;

// The page's title and controls; the caller gives it its procedure.
platform::PageDefinition waterPageDefinition();

class WaterPage {
 public:
  // Initialisation, slider moves, the check boxes' clicks and "Restore Default All"; nothing
  // else is the page's. What it changes in Settings goes through `edits`.
  void handle(const platform::PageNotification& notification, settings::Settings& settings,
              SettingsEdits& edits, platform::DialogToolkit& dialogs) const;
  // OK's own part: the three check boxes into their fields.
  void takeCheckBoxes(platform::PageHandle page, settings::Settings& settings,
                      const platform::DialogToolkit& dialogs) const;

 private:
  void showAll(platform::PageHandle page, const settings::Settings& settings,
               platform::DialogToolkit& dialogs) const;
};

}  // namespace marivelle::ui
