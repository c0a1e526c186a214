#pragma once
// The picture folder as it changes while the program runs: files added to it, removed from
// it or moved in over others join or leave the cycle within a few seconds, and the picture
// on show or fading stays as it is. The catalogue is listed again once the changes the
// folder watch reports have settled for a moment (a copy of a hundred files is one
// listing, not a hundred), and at the latest a few seconds after the first of them however
// long they go on. The folder is listed outside any lock and the new list put in place under
// sceneLock, which the loader takes to read the catalogue; it keeps the place of the picture
// prepared last (adoptRefreshedList).

#include <cstdint>
#include <string_view>

#include "pictures/catalogue.h"
#include "pictures/scene_locks.h"

namespace marivelle::pictures {

class FolderRefresh {
 public:
  // How long the changes must have been quiet, and how long the first of them may wait.
  static constexpr double kQuietSeconds = 0.5;
  static constexpr double kLongestSeconds = 2.0;

  // A new folder is watched: what was counted for the old one is done with.
  void restart(std::uint64_t changes) {
    acted_ = seen_ = changes;
    firstAt_ = -1;
  }
  // Given the watch's change count and the time (seconds of any steady clock), whether the
  // catalogue is to be listed again now.
  bool due(std::uint64_t changes, double now);

 private:
  std::uint64_t acted_ = 0;  // the count the last listing took in
  std::uint64_t seen_ = 0;   // the count seen last
  double firstAt_ = -1;      // when the first change not listed yet was seen
  double lastAt_ = -1;       // when the count last moved
};

// When due, lists the folder again under sceneLock; returns whether the list changed.
bool refreshPictureFolder(FolderRefresh& refresh, std::uint64_t changes, double now,
                          PictureCatalogue& catalogue, SceneLocks& locks, std::string_view folder);

}  // namespace marivelle::pictures
