/*
 * Lists a folder's pictures in natural name order and keeps the catalogue's position across
 * changes to that list. A changed folder goes through applyPictureFolder, which rebuilds under the
 * scene lock and starts over; a refresh of the same folder goes through adoptRefreshedList, which
 * looks up the current path in the new list. The stored index means the picture last shown, so
 * starting over puts it on the last entry and a step forward wraps to the first. An empty list
 * switches usingBuiltIns on.
 */
#include "pictures/catalogue.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "pictures/natural_order.h"

namespace marivelle::pictures {
namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view nameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Compares by file name alone, the order listPictureFolder sorts in; the binary search in
// positionOf depends on the two agreeing.
bool sortsBefore(const std::string& listed, std::string_view path) {
  return naturalLess(nameOf(listed), nameOf(path));
}

}  // namespace

// The index of the path, or, when it is gone, of the entry before the place it would take, so that
// stepping on reaches its successor. With a, c, d listed, b gives 0 and the next is c.
std::uint32_t PictureCatalogue::positionOf(std::string_view path) const {
  if (pictureList.empty()) return 0;
  const auto at = std::lower_bound(pictureList.begin(), pictureList.end(), path, sortsBefore);
  if (at != pictureList.end() && *at == path)
    return static_cast<std::uint32_t>(at - pictureList.begin());
  // A path sorting before every entry wraps to the last one: with three entries, 3 - 1 = 2.
  const std::size_t before =
      at == pictureList.begin() ? pictureList.size() : at - pictureList.begin();
  return static_cast<std::uint32_t>(before - 1);
}

bool matchesPattern(std::string_view name, std::string_view extension) {
  // Room for the dot as well, which keeps the index below from wrapping: "jpg" fails against
  // "jpg", ".jpg" passes.
  if (name.size() < extension.size() + 1) return false;
  const std::string_view tail = name.substr(name.size() - extension.size());
  if (name[name.size() - extension.size() - 1] != '.') return false;
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (lower(tail[i]) != lower(extension[i])) return false;
  return true;
}

bool isPictureName(std::string_view name) {
  return std::any_of(std::begin(kPicturePatterns), std::end(kPicturePatterns),
                     [&](std::string_view extension) { return matchesPattern(name, extension); });
}

std::vector<std::string> listPictureFolder(std::string_view folder) {
  std::vector<std::string> names;
  if (!folder.empty()) {
    std::error_code error;
    std::filesystem::directory_iterator entries(std::filesystem::path(folder), error);
    // A listing error ends the listing quietly: what was listed so far stays.
    while (!error && entries != std::filesystem::directory_iterator()) {
      std::string name = entries->path().filename().string();
      if (isPictureName(name)) names.push_back(std::move(name));
      // On failure this sets error, which ends the loop.
      entries.increment(error);
    }
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return naturalLess(a, b); });
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) {
    std::string path(folder);
    path += '/';
    path += name;
    paths.push_back(std::move(path));
  }
  return paths;
}

void buildCatalogue(PictureCatalogue& catalogue, std::string_view folder) {
  catalogue.pictureList = listPictureFolder(folder);
  catalogue.usingBuiltIns = catalogue.pictureList.empty();
}

void rebuildCatalogue(PictureCatalogue& catalogue, std::string_view folder) {
  buildCatalogue(catalogue, folder);
  ++catalogue.folderGeneration;
  catalogue.pictureIndex = catalogue.pictureList.empty()
                               ? 0
                               : static_cast<std::uint32_t>(catalogue.pictureList.size() - 1);
}

bool refreshCatalogue(PictureCatalogue& catalogue, std::string_view folder) {
  return adoptRefreshedList(catalogue, listPictureFolder(folder));
}

bool adoptRefreshedList(PictureCatalogue& catalogue, std::vector<std::string> listed) {
  // A copy, since the list it comes from is replaced below.
  const std::string current =
      catalogue.pictureList.empty()
          ? std::string()
          : catalogue.pictureList[catalogue.pictureIndex % catalogue.pictureList.size()];
  // Must be compared before listed is moved from.
  const bool changed = listed != catalogue.pictureList;
  catalogue.pictureList = std::move(listed);
  catalogue.usingBuiltIns = catalogue.pictureList.empty();
  if (catalogue.pictureList.empty() || current.empty()) {
    // From nothing, the first entry is the next one shown.
    catalogue.pictureIndex = catalogue.pictureList.empty()
                                 ? 0
                                 : static_cast<std::uint32_t>(catalogue.pictureList.size() - 1);
  } else {
    catalogue.pictureIndex = catalogue.positionOf(current);
  }
  return changed;
}

bool applyPictureFolder(settings::Settings& settings, PictureCatalogue& catalogue,
                        SceneLocks& locks, std::string_view folder) {
  // An unchanged or refused folder leaves the catalogue and its generation alone.
  if (folder == settings.folder() || !settings.setFolder(folder)) return false;
  std::lock_guard scene(locks.sceneLock);
  rebuildCatalogue(catalogue, settings.folder());
  return true;
}

}  // namespace marivelle::pictures
