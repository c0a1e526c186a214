/*
 * Pins down what the settings code promises about its stored fields and its in-memory state. The
 * field table is compared row by row with a hand-written copy, and a fresh Settings is then
 * checked against the same defaults, so table and struct have to agree. The remaining tests change
 * a Settings and look at what a partial reset or a refused folder leaves untouched. No store is
 * opened here, and no test depends on another.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <string>

namespace marivelle::settings {
namespace {

// The stored names, widths and ranges are a file format shared with every other version
// of the program: they are written out here on their own, not derived from the table.
TEST(SettingFields, StoredLayoutAndRanges) {
  struct Expected {
    const char* name;
    SettingsGroup group;
    std::uint32_t width;
    std::int32_t def, lo, hi;
  };
  // Rows are matched by position, so order counts. Width does not follow from the range: an
  // overlay colour reaches 255 in one byte, while "Qiang Du" stops at 10 and takes four.
  const Expected expected[] = {
      {"Rain", SettingsGroup::Water, 1, 1, 0, 1},
      {"Rain Density", SettingsGroup::Water, 4, 10, 1, 100},
      {"Water Effect Interval", SettingsGroup::Water, 4, 20, 10, 300},
      {"Qiang Du", SettingsGroup::Water, 4, 10, 1, 10},
      {"Kuan Du", SettingsGroup::Water, 4, 8, 1, 32},
      {"Shuai Jian", SettingsGroup::Water, 4, 12, 1, 16},
      {"Wave Number", SettingsGroup::Water, 4, 8, 1, 512},
      {"Enable Smooth", SettingsGroup::Water, 1, 0, 0, 1},
      {"Enable Wave", SettingsGroup::Water, 1, 1, 0, 1},
      {"Image Directory", SettingsGroup::Display, 1024, 0, 0, 0},
      {"Texture Change", SettingsGroup::Display, 1, 1, 0, 1},
      {"Texture Change Interval", SettingsGroup::Display, 4, 20, 0, 300},
      {"Overlay", SettingsGroup::Display, 1, 0, 0, 1},
      {"Overlay Color Red", SettingsGroup::Display, 1, 1, 0, 255},
      {"Overlay Color Green", SettingsGroup::Display, 1, 1, 0, 255},
      {"Overlay Color Blue", SettingsGroup::Display, 1, 1, 0, 255},
      {"Picture Fit", SettingsGroup::Display, 1, 0, 0, 2},
  };
  // Has to be fatal: the loop indexes expected by the table's length, and a longer table would
  // read past its end.
  ASSERT_EQ(std::size(expected), kSettingFields.size());
  for (std::size_t i = 0; i < kSettingFields.size(); ++i) {
    const SettingField& f = kSettingFields[i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(f.valueName, expected[i].name);
    EXPECT_EQ(f.group, expected[i].group);
    EXPECT_EQ(f.width, expected[i].width);
    // Text has no numeric default or range, so def, lo and hi are not compared for it.
    if (f.kind == FieldKind::Text) continue;
    EXPECT_EQ(f.defaultValue, expected[i].def);
    EXPECT_EQ(f.minimum, expected[i].lo);
    EXPECT_EQ(f.maximum, expected[i].hi);
  }
}

TEST(Settings, ConstructionGivesEveryDefault) {
  const Settings s;
  EXPECT_TRUE(s.rainEnabled);
  EXPECT_EQ(s.rainDensity, 10);
  EXPECT_EQ(s.effectChangeInterval, 20);
  EXPECT_EQ(s.intensity, 10);
  EXPECT_EQ(s.waveWidth, 8);
  EXPECT_EQ(s.attenuation, 12);
  EXPECT_EQ(s.waveNumber, 8);
  EXPECT_FALSE(s.smoothEnabled);
  EXPECT_TRUE(s.waveEnabled);
  EXPECT_TRUE(s.pictureChangeEnabled);
  EXPECT_EQ(s.pictureChangeInterval, 20);
  EXPECT_FALSE(s.desktopMode);
  EXPECT_EQ(s.overlayRed, 1);
  EXPECT_EQ(s.overlayGreen, 1);
  EXPECT_EQ(s.overlayBlue, 1);
  EXPECT_EQ(s.pictureFit, 0) << "stretched, as before there was a choice";
  for (char c : s.pictureFolder) ASSERT_EQ(c, 0);
}

TEST(Settings, RestoringWaterDefaultsLeavesTheDisplayGroup) {
  // Each value set here differs from its default, so a field that is wrongly reset, or wrongly
  // kept, shows up.
  Settings s;
  s.rainEnabled = false;
  s.rainDensity = 77;
  s.waveNumber = 500;
  s.smoothEnabled = true;
  s.pictureChangeInterval = 5;
  s.desktopMode = true;
  ASSERT_TRUE(s.setFolder("/pictures"));
  restoreWaterDefaults(s);
  EXPECT_TRUE(s.rainEnabled);
  EXPECT_EQ(s.rainDensity, 10);
  EXPECT_EQ(s.waveNumber, 8);
  EXPECT_FALSE(s.smoothEnabled);
  EXPECT_EQ(s.pictureChangeInterval, 5);
  EXPECT_TRUE(s.desktopMode);
  EXPECT_EQ(s.folder(), "/pictures");
}

TEST(Settings, FolderHoldsAtMost1023Bytes) {
  Settings s;
  // 1023 bytes and a closing zero fill the 1024 bytes stored for "Image Directory".
  const std::string longest(1023, 'a');
  ASSERT_TRUE(s.setFolder(longest));
  EXPECT_EQ(s.folder(), longest);
  EXPECT_FALSE(s.setFolder(std::string(1024, 'b')));
  EXPECT_EQ(s.folder(), longest) << "a refused path changes nothing";
  // The explicit length 3 keeps the zero byte inside the string; without it the literal would end
  // after "a".
  EXPECT_FALSE(s.setFolder(std::string("a\0b", 3)));
  ASSERT_TRUE(s.setFolder("/x"));
  // "/x" takes indexes 0 and 1. The rest must be zero again, with nothing left of the 1023 bytes
  // held before.
  for (std::size_t i = 2; i < kPictureFolderSize; ++i) ASSERT_EQ(s.pictureFolder[i], 0);
}

}  // namespace
}  // namespace marivelle::settings
