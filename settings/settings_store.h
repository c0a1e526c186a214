#pragma once
// Loading and storing the options in the registry store. The byte layout is fixed and shared
// with every earlier and later version of the program: each value has its field's width,
// integers little-endian, the folder as the whole 1024-byte buffer.

#include <functional>
#include <string_view>

#include "store/registry_key.h"
#include "settings/settings.h"

namespace marivelle::settings {

inline constexpr std::string_view kRegistryKeyPath = "Software\\Korrin\\Marivelle";

// Reads the per-screen choices from the program's key while it is open for loading; the
// frame provides it.
using ScreenSettingsReader = std::function<void(store::RegistryKey& key)>;

// Opens the key for reading (creating it when missing), reads the water group, lets the
// screen reader look at the same key, reads the display group, closes the key. Returns the
// open's error when the key cannot be opened (nothing is read then), else the close's result.
// Stored values outside a field's range are clamped into it.
platform::RegStatus LoadSettings(Settings& settings, platform::RegistryStore& store,
                                 std::string_view keyPath,
                                 const ScreenSettingsReader& readScreenSettings = {});

// A value replaces the field's low bytes when it exists and is no wider than the field;
// otherwise the field keeps what it holds. Errors are not reported: a value that cannot be
// read simply leaves its field alone.
void readWaterSettings(Settings& settings, const store::RegistryKey& key);
void readDisplaySettings(Settings& settings, const store::RegistryKey& key);

// A field as it is stored: its type, and its full width of bytes (integers little-endian,
// the folder as the whole 1024-byte buffer).
platform::RegValue storedForm(const SettingField& field, const Settings& settings);

// Each opens the key for writing (creating it when needed), writes its group in order and
// closes the key; when the key cannot be opened nothing is written and nothing is said.
void storeWaterSettings(const Settings& settings, platform::RegistryStore& store,
                        std::string_view keyPath);
void storeDisplaySettings(const Settings& settings, platform::RegistryStore& store,
                          std::string_view keyPath);

}  // namespace marivelle::settings
