// The README's table of options is the settings' own table as the sheet shows it: every
// option under the name the sheet gives it, with the stored value's name, type, range and
// default from settings::kSettingFields. A change to either shows here, with the table as it
// must now read.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "settings/settings.h"
#include "ui/display_page.h"
#include "ui/water_page.h"

namespace marivelle::ui {
namespace {

// Rebuilds the table from the settings' fields and the sheet's bindings and compares it, byte for
// byte, with the README text between two marker lines. optionsOnTheSheet maps each stored name to
// a page and a caption; expectedTable walks the fields in their own order and joins each with that
// map. The agreement is checked both ways, so a field without a control fails, and so does a
// control without a field.
constexpr std::string_view kBegin =
    "<!-- options table: made from the settings' table, checked by the tests -->\n";
// Both markers include their line feed and belong to the compared text.
constexpr std::string_view kEnd = "<!-- end of the options table -->\n";

struct Shown {
  std::string_view page;
  std::string_view name;
};

// Every option by its stored name: where the sheet has it and what it calls it.
std::map<std::string_view, Shown> optionsOnTheSheet() {
  std::map<std::string_view, Shown> shown;
  // emplace keeps an existing entry and returns false, so a name bound to two controls is reported
  // and its first place stays.
  const auto add = [&](std::string_view valueName, std::string_view page, std::string_view name) {
    EXPECT_TRUE(shown.emplace(valueName, Shown{page, name}).second)
        << valueName << " is on the sheet twice";
  };
  for (const CheckBoxBinding& b : kWaterCheckBoxes) add(b.valueName, "Water", b.shownAs);
  for (const SliderBinding& b : kWaterSliders) add(b.valueName, "Water", b.shownAs);
  // The folder is in none of the binding tables, so it is added by hand.
  add("Image Directory", "Display", kFolderShownAs);
  for (const CheckBoxBinding& b : kDisplayCheckBoxes) add(b.valueName, "Display", b.shownAs);
  for (const SliderBinding& b : kDisplaySliders) add(b.valueName, "Display", b.shownAs);
  for (const ChoiceBinding& b : kDisplayChoices) add(b.valueName, "Display", b.shownAs);
  return shown;
}

std::string storedAs(const settings::SettingField& field) {
  switch (field.kind) {
    case settings::FieldKind::Bool:
    case settings::FieldKind::Byte:
    case settings::FieldKind::Choice:
      return "REG_BINARY, 1 byte";
    case settings::FieldKind::Int32:
      return "REG_BINARY, 4 bytes, little-endian";
    case settings::FieldKind::Text:
      return "REG_SZ, " + std::to_string(field.width) + " bytes, zero-terminated";
  }
  // Reached only by a kind outside the cases above. A new kind needs its own case here.
  return {};
}

std::string range(const settings::SettingField& field) {
  switch (field.kind) {
    case settings::FieldKind::Bool:
      return "0 (off) or 1 (on)";
    case settings::FieldKind::Text:
      // One byte of the width belongs to the terminating zero: a width of 64 leaves 63.
      return "a folder, at most " + std::to_string(field.width - 1) + " bytes";
    case settings::FieldKind::Choice: {
      std::string names;
      for (std::size_t i = 0; i < field.choices.size(); ++i) {
        // Puts commas between the choices and "or" before the last. Three choices A, B and C from
        // a minimum of 0 read "0 (A), 1 (B) or 2 (C)".
        names += i == 0 ? "" : i + 1 == field.choices.size() ? " or " : ", ";
        names += std::to_string(field.minimum + static_cast<int>(i)) + " (" +
                 std::string(field.choices[i]) + ")";
      }
      return names;
    }
    // Bytes and 32-bit numbers end up here, with plain limits.
    default:
      return std::to_string(field.minimum) + " to " + std::to_string(field.maximum);
  }
}

std::string defaultValue(const settings::SettingField& field) {
  if (field.kind == settings::FieldKind::Text) return "empty";
  return std::to_string(field.defaultValue);
}

std::string expectedTable() {
  const std::map<std::string_view, Shown> shown = optionsOnTheSheet();
  std::ostringstream table;
  table << kBegin << "| Page | Option | Stored value | Stored as | Range | Default |\n"
        << "|---|---|---|---|---|---|\n";
  for (const settings::SettingField& field : settings::kSettingFields) {
    const auto it = shown.find(field.valueName);
    // An ASSERT can't be used in a function that returns a value, so the missing field is reported
    // and its row left out.
    EXPECT_NE(it, shown.end()) << field.valueName << " is not on the sheet";
    if (it == shown.end()) continue;
    table << "| " << it->second.page << " | " << it->second.name << " | `" << field.valueName
          << "` | " << storedAs(field) << " | " << range(field) << " | " << defaultValue(field)
          << " |\n";
  }
  // The loop only finds fields without a control; a control without a field shows up in this
  // count.
  EXPECT_EQ(shown.size(), settings::kSettingFields.size())
      << "the sheet shows something that is no option";
  table << kEnd;
  return table.str();
}

TEST(ReadmeOptionsTable, IsTheSettingsTableAsTheSheetShowsIt) {
  std::ifstream in(MARIVELLE_README);
  ASSERT_TRUE(in) << "cannot read " << MARIVELLE_README;
  const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t begin = readme.find(kBegin);
  const std::size_t end = readme.find(kEnd);
  const std::string expected = expectedTable();
  ASSERT_NE(begin, std::string::npos) << "README.md has no options table; it should read:\n"
                                      << expected;
  ASSERT_NE(end, std::string::npos);
  // The length runs from the start of the first marker to the end of the second, as expectedTable
  // writes both.
  EXPECT_EQ(readme.substr(begin, end + kEnd.size() - begin), expected)
      << "README.md's options table should read:\n"
      << expected;
}

}  // namespace
}  // namespace marivelle::ui
