/*
 * Moves single settings between the options pages and Settings, with the binding tables saying
 * which control belongs to which stored value. Each helper looks its field up by name and takes
 * range, choices and access from it, so the pages hold no limits of their own. SettingsEdits
 * remembers what slider moves overwrote, for a sheet that is not accepted.
 */
#include "ui/option_bindings.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace marivelle::ui {

const settings::SettingField& boundField(std::string_view valueName) {
  const settings::SettingField* field = settings::findSettingField(valueName);
  // The pages' tables are constants: a name that is no field is a mistake in them.
  if (field == nullptr || field->kind == settings::FieldKind::Text) std::abort();
  return *field;
}

// Keeps a field's value only before its first change: a slider dragged from 10 to 20 and on to 30
// leaves 10 to go back to. Fields are told apart by address, so the same field object must be
// passed each time.
void SettingsEdits::set(settings::Settings& settings, const settings::SettingField& field,
                        std::int32_t value) {
  const bool known = std::any_of(before_.begin(), before_.end(),
                                 [&](const auto& edit) { return edit.first == &field; });
  if (!known) before_.emplace_back(&field, field.get(settings));
  field.set(settings, value);
}

// Forgetting the values afterwards lets the next edit record a fresh starting point, and makes a
// second undo do nothing.
void SettingsEdits::undo(settings::Settings& settings) {
  for (const auto& [field, value] : before_) field->set(settings, value);
  before_.clear();
}

void showSlider(platform::DialogToolkit& dialogs, platform::PageHandle page,
                const SliderBinding& binding, const settings::Settings& settings) {
  const settings::SettingField& field = boundField(binding.valueName);
  const std::int32_t value = field.get(settings);
  // The range goes first, so that the position is set against this field's limits.
  dialogs.setSliderRange(page, binding.slider, field.minimum, field.maximum);
  dialogs.setSliderPosition(page, binding.slider, value);
  dialogs.setControlText(page, binding.valueLabel, std::to_string(value));
}

void takeSliderPosition(platform::DialogToolkit& dialogs, platform::PageHandle page,
                        const SliderBinding& binding, settings::Settings& settings,
                        SettingsEdits& edits) {
  const settings::SettingField& field = boundField(binding.valueName);
  // The slider cannot leave its range; the clamp keeps a toolkit's mistake out of the engine.
  const std::int32_t value =
      settings::clampToRange(field, dialogs.sliderPosition(page, binding.slider));
  edits.set(settings, field, value);
  dialogs.setControlText(page, binding.valueLabel, std::to_string(value));
}

void showCheckBox(platform::DialogToolkit& dialogs, platform::PageHandle page,
                  const CheckBoxBinding& binding, const settings::Settings& settings) {
  dialogs.setChecked(page, binding.checkBox, boundField(binding.valueName).get(settings) != 0);
}

// Writes straight to Settings without SettingsEdits, so undo() does not take it back.
void takeCheckBox(const platform::DialogToolkit& dialogs, platform::PageHandle page,
                  const CheckBoxBinding& binding, settings::Settings& settings) {
  boundField(binding.valueName).set(settings, dialogs.isChecked(page, binding.checkBox) ? 1 : 0);
}

void showSwitchedControls(platform::DialogToolkit& dialogs, platform::PageHandle page,
                          std::span<const SwitchedControls> groups) {
  for (const SwitchedControls& group : groups) {
    // One checked switch is enough to enable the group. Number 0 marks an empty place, so a group
    // with no real switch stays disabled.
    const bool on = std::any_of(group.switches.begin(), group.switches.end(),
                                [&](int id) { return id != 0 && dialogs.isChecked(page, id); });
    for (int id : group.controls) dialogs.setControlEnabled(page, id, on);
  }
}

// The lines keep the order of the field's choices, which showChoice and chosenValue rely on when
// they turn values into positions.
std::vector<std::string> choiceLines(const ChoiceBinding& binding) {
  const settings::SettingField& field = boundField(binding.valueName);
  return {field.choices.begin(), field.choices.end()};
}

void showChoice(platform::DialogToolkit& dialogs, platform::PageHandle page,
                const ChoiceBinding& binding, const settings::Settings& settings) {
  const settings::SettingField& field = boundField(binding.valueName);
  dialogs.setSelection(page, binding.list, field.get(settings) - field.minimum);
}

std::int32_t chosenValue(const platform::DialogToolkit& dialogs, platform::PageHandle page,
                         const ChoiceBinding& binding) {
  const settings::SettingField& field = boundField(binding.valueName);
  // The reverse of showChoice. A selection of -1 would give one less than the minimum, which the
  // clamp raises to the minimum.
  return settings::clampToRange(field, field.minimum + dialogs.selection(page, binding.list));
}

}  // namespace marivelle::ui
