#pragma once
// How an options page's sliders and check boxes stand for fields of Settings. A binding
// names its field by the stored value's name, so the range a slider offers is the field's
// own (settings::kSettingFields) and is written nowhere else.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog.h"
#include "settings/settings.h"

namespace marivelle::ui {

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

// The field a binding names; every binding of the pages names one (the tests check it).
const settings::SettingField& boundField(std::string_view valueName);

// Range, position from the field, then the value label.
void showSlider(platform::DialogToolkit& dialogs, platform::PageHandle page,
                const SliderBinding& binding, const settings::Settings& settings);
// The slider's position into the field at once, and into its value label.
void takeSliderPosition(platform::DialogToolkit& dialogs, platform::PageHandle page,
                        const SliderBinding& binding, settings::Settings& settings);

void showCheckBox(platform::DialogToolkit& dialogs, platform::PageHandle page,
                  const CheckBoxBinding& binding, const settings::Settings& settings);
void takeCheckBox(const platform::DialogToolkit& dialogs, platform::PageHandle page,
                  const CheckBoxBinding& binding, settings::Settings& settings);

// The lines of the list: the field's choices, in the order of their stored values.
std::vector<std::string> choiceLines(const ChoiceBinding& binding);
void showChoice(platform::DialogToolkit& dialogs, platform::PageHandle page,
                const ChoiceBinding& binding, const settings::Settings& settings);
// The stored value of the line chosen.
std::int32_t chosenValue(const platform::DialogToolkit& dialogs, platform::PageHandle page,
                         const ChoiceBinding& binding);

}  // namespace marivelle::ui
