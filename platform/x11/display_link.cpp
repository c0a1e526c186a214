/*
 * Cutting takes the lock exclusively, so it returns only once running uses have ended.
 */
#include "platform/x11/display_link.h"

#include <mutex>

namespace marivelle::platform::x11 {

void DisplayLink::cut() {
  std::unique_lock lock(mutex_);
  connection_ = nullptr;
}

bool DisplayLink::isCut() const {
  std::shared_lock lock(mutex_);
  return connection_ == nullptr;
}

}  // namespace marivelle::platform::x11
