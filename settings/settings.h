#pragma once
// The user's options: one plain record that the engine reads directly, and one table that
// says, for every field, its stored name, width, default and range. Construction, loading,
// storing, clamping and the options sheet all read the table, so a field is described once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace marivelle::settings {

inline constexpr std::size_t kPictureFolderSize = 1024;  // a zero-terminated path of <= 1023 bytes

// Every field takes its default from kSettingFields when a Settings is made.
struct Settings {
  Settings();

  // Water group.
  bool rainEnabled;
  std::int32_t rainDensity;
  std::int32_t effectChangeInterval;
  std::int32_t intensity;
  std::int32_t waveWidth;
  std::int32_t attenuation;
  std::int32_t waveNumber;
  bool smoothEnabled;
  bool waveEnabled;
  // Display group.
  char pictureFolder[kPictureFolderSize];
  bool pictureChangeEnabled;
  std::int32_t pictureChangeInterval;
  bool desktopMode;
  std::uint8_t overlayRed;
  std::uint8_t overlayGreen;
  std::uint8_t overlayBlue;
  // Beyond the sixteen: how a picture is put on the screen, one of kPictureFitNames (the
  // order is the stored value). Stored after the others, so a store written before it was
  // known reads as it did, with the default.
  std::uint8_t pictureFit;

  std::string_view folder() const;
  // Stores a path of at most 1023 bytes; the rest of the buffer becomes zero. A longer path
  // is refused (returns false) rather than cut, since a cut path names another folder.
  bool setFolder(std::string_view path);
};

enum class SettingsGroup { Water, Display };
enum class FieldKind { Bool, Int32, Byte, Choice, Text };

// "Picture Fit": 0 stretch (the default), 1 fit, 2 fill.
inline constexpr std::string_view kPictureFitNames[] = {"Stretch", "Fit", "Fill"};

struct SettingField {
  std::string_view valueName;  // the stored value's name
  SettingsGroup group;
  FieldKind kind;
  std::uint32_t width;  // bytes stored and read: 1, 4 or kPictureFolderSize
  std::int32_t defaultValue;
  std::int32_t minimum;
  std::int32_t maximum;
  // The field itself, for the numeric kinds (Bool, Int32, Byte, Choice).
  std::int32_t (*get)(const Settings&);
  void (*set)(Settings&, std::int32_t);
  // A Choice's names, by stored value (one byte, from minimum to maximum).
  std::span<const std::string_view> choices = {};
};

// Every field: the water group, then the display group, each in its stored order.
extern const std::array<SettingField, 17> kSettingFields;

const SettingField* findSettingField(std::string_view valueName);

// The value limited to the field's range.
std::int32_t clampToRange(const SettingField& field, std::int32_t value);

// The nine water values back to their defaults; nothing is stored.
void restoreWaterDefaults(Settings& settings);

}  // namespace marivelle::settings
