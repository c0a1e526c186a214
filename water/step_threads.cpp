#include "water/step_threads.h"

#include <algorithm>

namespace marivelle::water {

int StepThreads::next(int active, int most, double stepTime, double budget) {
  active = std::clamp(active, 1, std::max(most, 1));
  if (stepTime > budget) {
    quiet_ = 0;
    return std::min(active + 1, std::max(most, 1));
  }
  // The same work shared by one thread fewer, each taking its part of it.
  const bool fitsOnFewer = active > 1 && stepTime * active / (active - 1) <= kFitShare * budget;
  if (!fitsOnFewer) {
    quiet_ = 0;
    return active;
  }
  if (++quiet_ < kQuietSteps) return active;
  quiet_ = 0;
  return active - 1;
}

}  // namespace marivelle::water
