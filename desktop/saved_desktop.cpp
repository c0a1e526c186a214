/*
 * Writes, reads back and removes one registry record per desktop identity, holding a colour, two
 * flags and a wallpaper text. The public functions that touch a record all reach it through
 * savedDesktopKey, so the same identity leads to the same key. Storing encodes each field as raw
 * bytes of a fixed type, and loading accepts no other form: one value missing or malformed and the
 * whole record counts as absent. Nothing is kept here between calls; the state lives in the store
 * passed in.
 */
#include "desktop/saved_desktop.h"

#include <array>
#include <cstdint>

#include "settings/settings_store.h"

namespace marivelle::desktop {
namespace {

constexpr std::string_view kSavedDesktops = "Saved Desktop";
constexpr std::string_view kColour = "Colour";
constexpr std::string_view kActiveDesktop = "Active Desktop";
constexpr std::string_view kWallpaperRemoved = "Wallpaper Removed";
constexpr std::string_view kWallpaper = "Wallpaper";

// A key name may hold neither a backslash nor control characters, and is bounded.
std::string keyName(std::string_view identity) {
  std::string name;
  for (const char c : identity.substr(0, platform::kMaxKeyNameLength)) {
    // Where char is signed, a byte such as 0xC3 would be negative and compare below 0x20; as
    // unsigned it passes, so UTF-8 names keep their bytes.
    const auto byte = static_cast<unsigned char>(c);
    name.push_back(byte < 0x20 || byte == 0x7F || c == '\\' ? '_' : c);
  }
  // An empty name would leave the path ending in a backslash, with no subkey of its own.
  return name.empty() ? std::string("_") : name;
}

std::optional<std::vector<std::uint8_t>> valueOf(platform::RegistryStore& store,
                                                 const std::string& key, std::string_view name,
                                                 platform::RegType type) {
  platform::RegValue v;
  if (store.getValue(key, name, &v) != platform::kRegOk || v.type != type) return std::nullopt;
  return v.data;
}

std::optional<bool> flagOf(platform::RegistryStore& store, const std::string& key,
                           std::string_view name) {
  const auto data = valueOf(store, key, name, platform::kRegBinary);
  // Exactly one byte, 0 or 1: a 2 or a longer value is refused, not read as true.
  if (!data || data->size() != 1 || (*data)[0] > 1) return std::nullopt;
  return (*data)[0] == 1;
}

}  // namespace

std::string savedDesktopKey(std::string_view identity) {
  return std::string(settings::kRegistryKeyPath) + "\\" + std::string(kSavedDesktops) + "\\" +
         keyName(identity);
}

bool storeSavedDesktop(platform::RegistryStore& store, std::string_view identity,
                       const SavedDesktop& saved) {
  const std::string key = savedDesktopKey(identity);
  if (store.createKey(key) != platform::kRegOk) return false;
  const std::array<std::uint8_t, 3> colour = {saved.colour.red, saved.colour.green,
                                              saved.colour.blue};
  const std::uint8_t active = saved.activeDesktopOn ? 1 : 0,
                     removed = saved.wallpaperRemoved ? 1 : 0;
  // Cutting here keeps the value, with its zero, within the size loadSavedDesktop accepts.
  const std::string_view text =
      std::string_view(saved.wallpaper).substr(0, platform::kMaxWallpaperText);
  std::vector<std::uint8_t> wallpaper(text.begin(), text.end());
  wallpaper.push_back(0);  // stored as the classic setting is: with its terminating zero
  // The wallpaper goes first and the flag that says it was removed last: a record cut short
  // by a crash in between never claims a removal it cannot undo.
  bool ok = store.setValue(key, kWallpaper, platform::kRegSz, wallpaper) == platform::kRegOk;
  // `ok` stands last in each of these lines so that the write is made even when an earlier one
  // failed; the result is still false.
  ok = store.setValue(key, kColour, platform::kRegBinary, colour) == platform::kRegOk && ok;
  ok = store.setValue(key, kActiveDesktop, platform::kRegBinary, std::span(&active, 1)) ==
           platform::kRegOk &&
       ok;
  ok = store.setValue(key, kWallpaperRemoved, platform::kRegBinary, std::span(&removed, 1)) ==
           platform::kRegOk &&
       ok;
  return ok;
}

std::optional<SavedDesktop> loadSavedDesktop(platform::RegistryStore& store,
                                             std::string_view identity) {
  const std::string key = savedDesktopKey(identity);
  SavedDesktop saved;
  const auto colour = valueOf(store, key, kColour, platform::kRegBinary);
  // The size is settled before the three bytes are indexed.
  if (!colour || colour->size() != 3) return std::nullopt;
  saved.colour = {(*colour)[0], (*colour)[1], (*colour)[2]};
  const std::optional<bool> active = flagOf(store, key, kActiveDesktop);
  const std::optional<bool> removed = flagOf(store, key, kWallpaperRemoved);
  // This asks whether the flags could be read, not whether they are set: a stored 0 passes.
  if (!active || !removed) return std::nullopt;
  saved.activeDesktopOn = *active;
  saved.wallpaperRemoved = *removed;
  const auto text = valueOf(store, key, kWallpaper, platform::kRegSz);
  // The emptiness test must precede back(), which is undefined on an empty vector. The extra byte
  // in the limit is the terminating zero.
  if (!text || text->empty() || text->back() != 0 || text->size() > platform::kMaxWallpaperText + 1)
    return std::nullopt;
  saved.wallpaper.assign(text->begin(), text->end() - 1);
  // Bytes such as "a", 0, "b", 0 end correctly but hold a second zero, at which a C string would
  // stop short.
  if (saved.wallpaper.find('\0') != std::string::npos) return std::nullopt;
  return saved;
}

bool savedDesktopExists(platform::RegistryStore& store, std::string_view identity) {
  return store.keyExists(savedDesktopKey(identity)) == platform::kRegOk;
}

void clearSavedDesktop(platform::RegistryStore& store, std::string_view identity) {
  store.deleteKey(savedDesktopKey(identity));
  // The last record takes the key that holds them with it.
  const std::string records =
      std::string(settings::kRegistryKeyPath) + "\\" + std::string(kSavedDesktops);
  // Both tests are needed: a listing that failed may leave the vector empty too, and must not
  // count as "no records left".
  std::vector<std::string> left;
  if (store.listSubKeys(records, &left) == platform::kRegOk && left.empty())
    store.deleteKey(records);
}

}  // namespace marivelle::desktop
