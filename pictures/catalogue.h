#pragma once
// The list of picture files shown, in showing order: for each of the kinds in turn,
// the folder's matching entries in the order the directory listing gives them. Names only;
// nothing is opened here.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"
#include "pictures/scene_locks.h"

namespace marivelle::pictures {

// The extensions, in the order their matches are listed.
inline constexpr std::array<std::string_view, 10> kPicturePatterns = {
    "bmp", "dds", "dib", "jpg", "png", "tga", "webp", "heic", "heif", "avif"};

struct PictureCatalogue {
  std::vector<std::string> pictureList;  // full paths, never cut, however long
  std::uint32_t pictureIndex = 0;        // the picture the loader prepared last
  bool usingBuiltIns = false;            // the last build found nothing
};

// Whether an entry's name ends in a dot and the extension's letters, in any case.
bool matchesPattern(std::string_view name, std::string_view extension);

// Appends every entry of the folder that matches; the path is the folder text as stored, a
// separator, then the name (a folder ending in a separator gives a doubled one). An empty
// folder text, a missing or unreadable folder add nothing.
void addMatches(PictureCatalogue& catalogue, std::string_view folder, std::string_view extension);
// Empties the list, adds the matches of the kinds in order, and notes whether it came out
// empty. The index is left alone.
void buildCatalogue(PictureCatalogue& catalogue, std::string_view folder);
// buildCatalogue, then the index on the last entry (so the next change shows the first one),
// or 0 for an empty list.
void rebuildCatalogue(PictureCatalogue& catalogue, std::string_view folder);

// A folder applied from the options: when its text differs byte for byte from the stored
// one, it is stored and the catalogue rebuilt under sceneLock (which waits for a running
// loader). Returns whether it rebuilt; a text longer than a folder can hold changes nothing.
bool applyPictureFolder(settings::Settings& settings, PictureCatalogue& catalogue,
                        SceneLocks& locks, std::string_view folder);

}  // namespace marivelle::pictures
