/*
 * Builds the table of option fields and the functions that walk it. A numeric field is read and
 * set through a pair of captureless lambdas that pass its value as an int32, so a loop over the
 * table needs no knowledge of member types. The picture folder has a row too, but its get and set
 * do nothing; code that applies defaults skips the Text kind, and the folder is changed through
 * setFolder instead. Constant initialization makes the table ready before a Settings with static
 * lifetime is constructed elsewhere.
 */
#include "settings/settings.h"

#include <algorithm>
#include <cstring>

namespace marivelle::settings {
namespace {

// Each entry names its member once; the accessors are generated from that name.
#define MARIVELLE_FIELD(member, name, group, kind, width, def, lo, hi, ...)                    \
  SettingField {                                                                               \
    name, SettingsGroup::group, FieldKind::kind, width, def, lo, hi,                           \
        [](const Settings& s) -> std::int32_t { return static_cast<std::int32_t>(s.member); }, \
        [](Settings& s, std::int32_t v) { s.member = static_cast<decltype(s.member)>(v); },    \
        __VA_ARGS__                                                                            \
  }

// These fill the Text row so that its function pointers are never null: a call through them reads
// 0 or changes nothing.
constexpr std::int32_t noGet(const Settings&) { return 0; }
constexpr void noSet(Settings&, std::int32_t) {}

}  // namespace

// The array size must match the number of rows. With one row too few, the last element would be
// zero-filled, with null get and set pointers that the constructor would then call. Row order
// matters as well, since a group is read and written in table order. The extern declaration in the
// header gives this constexpr object external linkage.
constexpr std::array<SettingField, 17> kSettingFields = {{
    MARIVELLE_FIELD(rainEnabled, "Rain", Water, Bool, 1, 1, 0, 1),
    MARIVELLE_FIELD(rainDensity, "Rain Density", Water, Int32, 4, 10, 1, 100),
    MARIVELLE_FIELD(effectChangeInterval, "Water Effect Interval", Water, Int32, 4, 20, 10, 300),
    MARIVELLE_FIELD(intensity, "Qiang Du", Water, Int32, 4, 10, 1, 10),
    MARIVELLE_FIELD(waveWidth, "Kuan Du", Water, Int32, 4, 8, 1, 32),
    MARIVELLE_FIELD(attenuation, "Shuai Jian", Water, Int32, 4, 12, 1, 16),
    MARIVELLE_FIELD(waveNumber, "Wave Number", Water, Int32, 4, 8, 1, 512),
    MARIVELLE_FIELD(smoothEnabled, "Enable Smooth", Water, Bool, 1, 0, 0, 1),
    MARIVELLE_FIELD(waveEnabled, "Enable Wave", Water, Bool, 1, 1, 0, 1),
    SettingField{"Image Directory", SettingsGroup::Display, FieldKind::Text,
                 static_cast<std::uint32_t>(kPictureFolderSize), 0, 0, 0, noGet, noSet},
    MARIVELLE_FIELD(pictureChangeEnabled, "Texture Change", Display, Bool, 1, 1, 0, 1),
    MARIVELLE_FIELD(pictureChangeInterval, "Texture Change Interval", Display, Int32, 4, 20, 0, 300),
    MARIVELLE_FIELD(desktopMode, "Overlay", Display, Bool, 1, 0, 0, 1),
    MARIVELLE_FIELD(overlayRed, "Overlay Color Red", Display, Byte, 1, 1, 0, 255),
    MARIVELLE_FIELD(overlayGreen, "Overlay Color Green", Display, Byte, 1, 1, 0, 255),
    MARIVELLE_FIELD(overlayBlue, "Overlay Color Blue", Display, Byte, 1, 1, 0, 255),
    MARIVELLE_FIELD(pictureFit, "Picture Fit", Display, Choice, 1, 0, 0, 2,
                    std::span<const std::string_view>(kPictureFitNames)),
}};

#undef MARIVELLE_FIELD

// The folder is zeroed here because the loop skips Text. The other members are indeterminate until
// their row's set runs, so a new numeric member needs a row in the table.
Settings::Settings() : pictureFolder{} {
  for (const SettingField& f : kSettingFields)
    if (f.kind != FieldKind::Text) f.set(*this, f.defaultValue);
}

// The length is bounded by the buffer, so a missing terminator gives 1024 characters instead of a
// read past the end. The view points into this object and follows later changes to it.
std::string_view Settings::folder() const {
  return {pictureFolder, strnlen(pictureFolder, kPictureFolderSize)};
}

// A path of 1023 bytes fits and leaves the last byte zero; one of 1024 is refused. An embedded
// zero is refused because folder() would stop there. Refusal comes before the buffer is touched,
// so the old path stays.
bool Settings::setFolder(std::string_view path) {
  if (path.size() >= kPictureFolderSize || path.find('\0') != std::string_view::npos) return false;
  // The whole buffer is cleared, not just terminated, because storedForm writes all 1024 bytes and
  // would otherwise store the tail of a longer earlier path.
  std::memset(pictureFolder, 0, kPictureFolderSize);
  std::memcpy(pictureFolder, path.data(), path.size());
  return true;
}

// The comparison is exact, including case: "rain" does not find "Rain". The pointer refers to the
// static table, so it stays valid and is not to be freed.
const SettingField* findSettingField(std::string_view valueName) {
  for (const SettingField& f : kSettingFields)
    if (f.valueName == valueName) return &f;
  return nullptr;
}

// std::clamp requires minimum <= maximum, which each row satisfies. For "Rain Density" (1 to 100),
// 0 becomes 1 and 250 becomes 100.
std::int32_t clampToRange(const SettingField& field, std::int32_t value) {
  return std::clamp(value, field.minimum, field.maximum);
}

void restoreWaterDefaults(Settings& settings) {
  for (const SettingField& f : kSettingFields)
    if (f.group == SettingsGroup::Water && f.kind != FieldKind::Text) f.set(settings, f.defaultValue);
}

}  // namespace marivelle::settings
