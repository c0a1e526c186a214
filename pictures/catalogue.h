#pragma once
// The list of picture files shown, in showing order: every entry of the folder whose name
// ends in one of the picture kinds' extensions, in the order file managers show names
// (natural_order.h). Names only; nothing is opened here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/scene_locks.h"
#include "settings/settings.h"

namespace marivelle::pictures {

// The extensions of the picture kinds the program shows. A kind with a decoder of its own
// is listed by adding its extensions here.
inline constexpr std::string_view kPicturePatterns[] = {"bmp", "dds",  "dib",  "jpg",  "png",
                                                        "tga", "webp", "heic", "heif", "avif"};

struct PictureCatalogue {
  std::vector<std::string> pictureList;  // full paths, never cut, however long
  std::uint32_t pictureIndex = 0;        // the picture the loader prepared last
  bool usingBuiltIns = false;            // the last build found nothing
  // Counts the builds from a folder chosen anew (not those that follow changes inside the
  // same folder), so a loader that took a path from an earlier folder knows its place in
  // the list means nothing now.
  std::uint32_t folderGeneration = 0;

  // Where `path` stands in the list, or, when it is not listed (any more), the last entry
  // that sorts before it, so that the entry after that one is the one that follows it in
  // showing order; 0 for an empty list.
  std::uint32_t positionOf(std::string_view path) const;
};

// Whether an entry's name ends in a dot and the extension's letters, in any case.
bool matchesPattern(std::string_view name, std::string_view extension);
// Whether it ends in the extension of any picture kind.
bool isPictureName(std::string_view name);

// Empties the list, then lists the folder once: every entry whose name is a picture name,
// whatever it is (nothing is checked), in natural order. The path is the folder text as
// stored, a separator, then the name (a folder ending in a separator gives a doubled one).
// An empty folder text, a missing or unreadable folder list nothing. Notes whether the list
// came out empty; the index is left alone.
void buildCatalogue(PictureCatalogue& catalogue, std::string_view folder);
// buildCatalogue for a folder chosen anew, then the index on the last entry (so the next
// change shows the first one), or 0 for an empty list.
void rebuildCatalogue(PictureCatalogue& catalogue, std::string_view folder);
// buildCatalogue again for the same folder after its entries changed: the index keeps its
// place, on the same file when it is still listed, else where that file stood (the next
// change shows the entry that followed it). Returns whether the list changed.
bool refreshCatalogue(PictureCatalogue& catalogue, std::string_view folder);
// The same in two steps, so the folder can be listed outside the lock that the catalogue
// is changed under: the folder's picture paths as buildCatalogue lists them, then that list
// put in place of the old one.
std::vector<std::string> listPictureFolder(std::string_view folder);
bool adoptRefreshedList(PictureCatalogue& catalogue, std::vector<std::string> listed);

// A folder applied from the options: when its text differs byte for byte from the stored
// one, it is stored and the catalogue rebuilt under sceneLock (which waits for a running
// loader). Returns whether it rebuilt; a text longer than a folder can hold changes nothing.
bool applyPictureFolder(settings::Settings& settings, PictureCatalogue& catalogue,
                        SceneLocks& locks, std::string_view folder);

}  // namespace marivelle::pictures
