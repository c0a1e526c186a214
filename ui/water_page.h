#pragma once
// The options' "Water" page: rain, the wave sources' effect interval, the drops' intensity
// and width, the damping, the number of wave sources, smoothing. Its sliders write their
// fields the moment they move, so the running water follows them; its check boxes are taken
// over on OK. What OK does beyond the page (the wave sources rebuilt, the group stored) is
// the application's.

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
inline constexpr int kRainTickEvery = 10;
}  // namespace water_controls

extern const std::array<SliderBinding, 6> kWaterSliders;
extern const std::array<CheckBoxBinding, 3> kWaterCheckBoxes;

// The page's title and controls; the caller gives it its procedure.
platform::PageDefinition waterPageDefinition();

class WaterPage {
 public:
  // Initialisation, slider moves and "Restore Default All"; nothing else is the page's.
  void handle(const platform::PageNotification& notification, settings::Settings& settings,
              platform::DialogToolkit& dialogs) const;
  // OK's own part: the three check boxes into their fields.
  void takeCheckBoxes(platform::PageHandle page, settings::Settings& settings,
                      const platform::DialogToolkit& dialogs) const;

 private:
  void showAll(platform::PageHandle page, const settings::Settings& settings,
               platform::DialogToolkit& dialogs) const;
};

}  // namespace marivelle::ui
