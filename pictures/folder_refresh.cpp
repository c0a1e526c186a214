/*
 * Turns a running change count into occasional relistings; a true answer from due() uses up the
 * changes counted so far.
 */
#include "pictures/folder_refresh.h"

#include <mutex>

namespace marivelle::pictures {

bool FolderRefresh::due(std::uint64_t changes, double now) {
  // A clock that went back counts from now.
  if (now < lastAt_ || now < firstAt_) firstAt_ = lastAt_ = now;
  if (changes != seen_) {
    if (seen_ == acted_) firstAt_ = now;
    seen_ = changes;
    lastAt_ = now;
  }
  if (seen_ == acted_) return false;
  // Changes every 0.3 s never leave a quiet 0.5 s, so the 2 s limit lets them through.
  if (now - lastAt_ < kQuietSeconds && now - firstAt_ < kLongestSeconds) return false;
  // Settled before the folder is listed, so a change counted during the listing brings another.
  acted_ = seen_;
  return true;
}

bool refreshPictureFolder(FolderRefresh& refresh, std::uint64_t changes, double now,
                          PictureCatalogue& catalogue, SceneLocks& locks, std::string_view folder) {
  if (!refresh.due(changes, now)) return false;
  std::vector<std::string> listed = listPictureFolder(folder);
  std::lock_guard scene(locks.sceneLock);
  return adoptRefreshedList(catalogue, std::move(listed));
}

}  // namespace marivelle::pictures
