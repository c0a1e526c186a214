#pragma once
// How an options page's sliders and check boxes stand for fields of Settings. A binding
// names its field by the stored value's name, so the range a slider offers is the field's
// own (settings::kSettingFields) and is written nowhere else.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dialog.h"
#include "settings/settings.h"

namespace marivelle::ui {

// Every page of the options sheet, in dialog units: the width of the classic sheet, and the
// height the Display page needs for its rows with room for two more.
inline constexpr int kOptionsPageWidth = 280;
inline constexpr int kOptionsPageHeight = 190;

// A slider with the label beside it that shows its position as a decimal number.
struct SliderBinding {
  int slider = 0;
  int valueLabel = 0;
  std::string_view valueName;
  std::string_view shownAs;  // what the page calls the option
};

struct CheckBoxBinding {
  int checkBox = 0;
  std::string_view valueName;
  std::string_view shownAs;
};

// A drop-down list whose lines are the field's choices, by stored value.
struct ChoiceBinding {
  int list = 0;
  std::string_view valueName;
  std::string_view shownAs;
};

// Controls that mean something only while one of their switches (check boxes of the same
// page) is checked: greyed out while none is.
struct SwitchedControls {
  std::array<int, 2> switches = {};  // 0: none
  std::span<const int> controls;
};

// What the sheet changed in Settings before OK (the sliders act at once, "Restore Default
// All" too), so that a sheet ended any other way can put it all back.
class SettingsEdits {
 public:
  // Sets the field, first remembering what it held before the sheet changed it.
  void set(settings::Settings& settings, const settings::SettingField& field, std::int32_t value);
  // Every field the sheet changed back as it was; then nothing is remembered.
  void undo(settings::Settings& settings);
  // OK: what the sheet changed stays.
  void keep() { before_.clear(); }
  bool empty() const { return before_.empty(); }

 private:
  std::vector<std::pair<const settings::SettingField*, std::int32_t>> before_;
};

// The field a binding names; every binding of the pages names one (the tests check it).
const settings::SettingField& boundField(std::string_view valueName);

// Range, position from the field, then the value label.
void showSlider(platform::DialogToolkit& dialogs, platform::PageHandle page,
                const SliderBinding& binding, const settings::Settings& settings);
// The slider's position into the field at once, and into its value label.
void takeSliderPosition(platform::DialogToolkit& dialogs, platform::PageHandle page,
                        const SliderBinding& binding, settings::Settings& settings,
                        SettingsEdits& edits);

void showCheckBox(platform::DialogToolkit& dialogs, platform::PageHandle page,
                  const CheckBoxBinding& binding, const settings::Settings& settings);
void takeCheckBox(const platform::DialogToolkit& dialogs, platform::PageHandle page,
                  const CheckBoxBinding& binding, settings::Settings& settings);

// Each group greyed out or not as its switches now stand on the page.
void showSwitchedControls(platform::DialogToolkit& dialogs, platform::PageHandle page,
                          std::span<const SwitchedControls> groups);

// The lines of the list: the field's choices, in the order of their stored values.
std::vector<std::string> choiceLines(const ChoiceBinding& binding);
void showChoice(platform::DialogToolkit& dialogs, platform::PageHandle page,
                const ChoiceBinding& binding, const settings::Settings& settings);
// The stored value of the line chosen.
std::int32_t chosenValue(const platform::DialogToolkit& dialogs, platform::PageHandle page,
                         const ChoiceBinding& binding);

}  // namespace marivelle::ui
