/*
 * Turns a folder into the list of picture paths. The folder is walked once per extension, so paths
 * come out grouped by kind and, within a kind, unsorted. Applying a new folder stores its text,
 * then rebuilds list and index under sceneLock; the build functions take no lock themselves.
 */
#include "pictures/catalogue.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace marivelle::pictures {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool matchesPattern(std::string_view name, std::string_view extension) {
  // Room for the dot as well as the extension; without this check the unsigned subtractions below
  // would wrap. In "a.bmp", 5 - 3 - 1 = 1 is the dot.
  if (name.size() < extension.size() + 1) return false;
  const std::string_view tail = name.substr(name.size() - extension.size());
  if (name[name.size() - extension.size() - 1] != '.') return false;
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (lower(tail[i]) != lower(extension[i])) return false;
  return true;
}

void addMatches(PictureCatalogue& catalogue, std::string_view folder, std::string_view extension) {
  if (folder.empty()) return;
  std::error_code error;
  std::filesystem::directory_iterator entries(std::filesystem::path(folder), error);
  if (error) return;
  // A listing error ends the listing quietly: what was listed so far stays.
  while (entries != std::filesystem::directory_iterator()) {
    const std::string name = entries->path().filename().string();
    if (matchesPattern(name, extension)) {
      std::string path(folder);
      path += '/';
      path += name;
      catalogue.pictureList.push_back(std::move(path));
    }
    // Unlike ++, this reports a failure through `error` instead of throwing.
    entries.increment(error);
    if (error) return;
  }
}

void buildCatalogue(PictureCatalogue& catalogue, std::string_view folder) {
  catalogue.pictureList.clear();
  for (std::string_view extension : kPicturePatterns) addMatches(catalogue, folder, extension);
  catalogue.usingBuiltIns = catalogue.pictureList.empty();
}

void rebuildCatalogue(PictureCatalogue& catalogue, std::string_view folder) {
  buildCatalogue(catalogue, folder);
  catalogue.pictureIndex = catalogue.pictureList.empty()
                               ? 0
                               : static_cast<std::uint32_t>(catalogue.pictureList.size() - 1);
}

bool applyPictureFolder(settings::Settings& settings, PictureCatalogue& catalogue,
                        SceneLocks& locks, std::string_view folder) {
  // The comparison comes first, so unchanged text never reaches setFolder, and an unchanged or
  // refused folder returns without waiting for the lock.
  if (folder == settings.folder() || !settings.setFolder(folder)) return false;
  std::lock_guard scene(locks.sceneLock);
  rebuildCatalogue(catalogue, settings.folder());
  return true;
}

}  // namespace marivelle::pictures
