#pragma once
// The three locks that keep the picture loader thread apart from the user interface. All
// are recursive. Order: loaderLock before sceneLock before readyLock; nobody waits for one
// while holding a later one, and nobody waits for the loader while holding sceneLock (the
// loader holds sceneLock for its whole run).

#include <mutex>

namespace marivelle::pictures {

struct SceneLocks {
  std::recursive_mutex loaderLock;  // a loader's whole run
  std::recursive_mutex sceneLock;   // the catalogue, the staged pictures and `quitting`
  std::recursive_mutex readyLock;   // `pictureReady`
};

}  // namespace marivelle::pictures
