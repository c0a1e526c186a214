#include "frame/frame_pacer.h"

#include <algorithm>

namespace marivelle::frame {

bool FramePacer::refresh(double seconds) {
  if (rate_ <= 0) return true;
  if (!last_) {
    last_ = Last{seconds, 0.0};
    return true;
  }
  // Time never runs back; a clock that seems to is taken as standing still.
  const double since = std::max(seconds - last_->at, 0.0);
  double earned = std::min(last_->earned + since * rate_, 2.0);
  const bool step = earned >= 1.0 - kTolerance;
  if (step) earned -= 1.0;
  last_ = Last{seconds, earned};
  return step;
}

}  // namespace marivelle::frame
