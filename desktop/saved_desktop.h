#pragma once
// What desktop mode changed on a desktop, kept in the option store from before the first
// change until everything is given back, so that a run that ended without giving it back (a
// crash, a kill, a power cut) is made good by the next start on that desktop. One record per
// desktop, under the program's key, named by the desktop's identity.
//
// The record comes back from a file the user can edit: every value is checked for its type
// and size, and the wallpaper text is only ever handed back to the backend that wrote it,
// which refuses text it did not write.

#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop.h"
#include "platform/registry.h"

namespace marivelle::desktop {

struct SavedDesktop {
  platform::DesktopColour colour;
  bool activeDesktopOn = false;
  bool wallpaperRemoved = false;
  std::string wallpaper;  // as the desktop's backend wrote it
  friend bool operator==(const SavedDesktop&, const SavedDesktop&) = default;
};

// The key of the record for a desktop: a subkey of the program's key.
std::string savedDesktopKey(std::string_view identity);

// True when the whole record was written.
bool storeSavedDesktop(platform::RegistryStore& store, std::string_view identity,
                       const SavedDesktop& saved);
// The record, or nothing when there is none or it is not one this program writes.
std::optional<SavedDesktop> loadSavedDesktop(platform::RegistryStore& store,
                                             std::string_view identity);
// Whether a record exists, readable or not.
bool savedDesktopExists(platform::RegistryStore& store, std::string_view identity);
void clearSavedDesktop(platform::RegistryStore& store, std::string_view identity);

}  // namespace marivelle::desktop
