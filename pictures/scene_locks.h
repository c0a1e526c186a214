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

// A hold of sceneLock across several steps of the user-interface thread: taken once however
// often it is asked for, and given back by its one owner, at the latest when it goes (which
// must be before the locks do).
class SceneHold {
 public:
  void take(SceneLocks& locks) {
    if (!hold_.owns_lock()) hold_ = std::unique_lock(locks.sceneLock);
  }
  void giveBack() {
    if (hold_.owns_lock()) hold_.unlock();
  }

 private:
  std::unique_lock<std::recursive_mutex> hold_;
};

}  // namespace marivelle::pictures
