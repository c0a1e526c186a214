/*
 * Translates between Settings and registry values by walking kSettingFields one group at a time.
 * storedForm is the encoder and readField its inverse, so a change to the byte layout has to be
 * made in both. Numbers are taken apart and rebuilt by shifting, which keeps the stored order
 * independent of the machine, while the folder travels as its raw buffer. Loading uses one open
 * key for both groups; storing opens a key of its own for each group.
 */
#include "settings/settings_store.h"

#include <cstring>

namespace marivelle::settings {
namespace {

using store::RegistryKey;
using platform::RegStatus;
using platform::RegType;

void readField(const SettingField& field, Settings& settings, const RegistryKey& key) {
  // This is only a starting value: queryValue overwrites it with the stored type. The stored size
  // decides whether the value is taken.
  RegType type = field.kind == FieldKind::Text ? platform::kRegSz : platform::kRegBinary;
  // On the way in, size is the room available. A wider stored value gives kRegMoreData and copies
  // nothing.
  std::uint32_t size = field.width;
  if (field.kind == FieldKind::Text) {
    key.queryValue(field.valueName, &type, settings.pictureFolder, &size);
    // A stored path with no terminator in its buffer ends at the buffer's last byte.
    if (!std::memchr(settings.pictureFolder, 0, kPictureFolderSize))
      settings.pictureFolder[kPictureFolderSize - 1] = 0;
    return;
  }
  // The field's current value in stored form, so that a shorter stored value replaces only
  // the least significant bytes, whatever the byte order of this machine.
  const auto current = static_cast<std::uint32_t>(field.get(settings));
  std::uint8_t bytes[4];
  // Example: "Wave Number" holds 300, bytes 2C 01 00 00. A stored single byte 05 makes them 05 01
  // 00 00, which merges to 261.
  for (std::uint32_t b = 0; b < 4; ++b) bytes[b] = static_cast<std::uint8_t>(current >> (8 * b));
  if (key.queryValue(field.valueName, &type, bytes, &size) != platform::kRegOk) return;
  std::uint32_t merged = 0;
  for (std::uint32_t b = 0; b < field.width; ++b) merged |= std::uint32_t{bytes[b]} << (8 * b);
  // The clamp also catches values that turn negative in the cast: stored FF FF FF FF becomes -1,
  // so "Rain Density" ends as 1. A one-byte Bool stored as 7 ends as 1.
  field.set(settings, clampToRange(field, static_cast<std::int32_t>(merged)));
}

void writeField(const SettingField& field, const Settings& settings, RegistryKey& key) {
  const platform::RegValue value = storedForm(field, settings);
  // The status is dropped, so one value that fails does not keep the rest of the group from being
  // tried.
  key.setValue(value.name, value.type, value.data.data(),
               static_cast<std::uint32_t>(value.data.size()));
}

void readGroup(SettingsGroup group, Settings& settings, const RegistryKey& key) {
  for (const SettingField& field : kSettingFields)
    if (field.group == group) readField(field, settings, key);
}

void storeGroup(SettingsGroup group, const Settings& settings, platform::RegistryStore& store,
                std::string_view keyPath) {
  RegStatus status = platform::kRegOk;
  RegistryKey key = RegistryKey::create(store, keyPath, store::RegAccess::Write, &status);
  if (status != platform::kRegOk) return;
  for (const SettingField& field : kSettingFields)
    if (field.group == group) writeField(field, settings, key);
  key.close();
}

}  // namespace

// Yields exactly field.width bytes: "Wave Number" at 300 gives 2C 01 00 00, and an overlay colour
// at 255 gives the single byte FF.
platform::RegValue storedForm(const SettingField& field, const Settings& settings) {
  platform::RegValue value;
  value.name = std::string(field.valueName);
  if (field.kind == FieldKind::Text) {
    value.type = platform::kRegSz;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(settings.pictureFolder);
    // The zero tail goes along with the path, so the stored size is the same however short the
    // path is.
    value.data.assign(bytes, bytes + field.width);
    return value;
  }
  value.type = platform::kRegBinary;
  const auto number = static_cast<std::uint32_t>(field.get(settings));
  for (std::uint32_t b = 0; b < field.width; ++b)
    value.data.push_back(static_cast<std::uint8_t>(number >> (8 * b)));
  return value;
}

void readWaterSettings(Settings& settings, const RegistryKey& key) {
  readGroup(SettingsGroup::Water, settings, key);
}

void readDisplaySettings(Settings& settings, const RegistryKey& key) {
  readGroup(SettingsGroup::Display, settings, key);
}

// Values missing from the store leave their fields alone, so a caller who wants defaults for them
// passes a freshly constructed Settings. A result of kRegOk does not mean that each value was
// found.
RegStatus LoadSettings(Settings& settings, platform::RegistryStore& store, std::string_view keyPath,
                       const ScreenSettingsReader& readScreenSettings) {
  RegStatus status = platform::kRegOk;
  RegistryKey key = RegistryKey::create(store, keyPath, store::RegAccess::Read, &status);
  if (status != platform::kRegOk) return status;
  readWaterSettings(settings, key);
  // The callback receives the key itself and must leave it open: on a closed key the display group
  // would read nothing and close() would answer kRegInvalidHandle.
  if (readScreenSettings) readScreenSettings(key);
  readDisplaySettings(settings, key);
  return key.close();
}

void storeWaterSettings(const Settings& settings, platform::RegistryStore& store,
                        std::string_view keyPath) {
  storeGroup(SettingsGroup::Water, settings, store, keyPath);
}

void storeDisplaySettings(const Settings& settings, platform::RegistryStore& store,
                          std::string_view keyPath) {
  storeGroup(SettingsGroup::Display, settings, store, keyPath);
}

}  // namespace marivelle::settings
