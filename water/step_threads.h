#pragma once
// How many threads the water's step runs on when it has a time budget. The passes are
// bound by memory: every thread added makes the step sooner but costs the frame CPU of its
// own (its share of the lines fetched cold, its wake-up and its wait), so a step that fits
// its budget on fewer threads is cheaper there. Over the budget one more thread joins at
// once; one leaves only after a good many steps that would have fitted without it, so that
// a burst of drops or a new picture does not make the count swing.

namespace marivelle::water {

class StepThreads {
 public:
  // Steps in a row that must fit on one thread fewer before one leaves.
  static constexpr int kQuietSteps = 60;
  // The share of the budget a step may take on the fewer threads and still be said to fit.
  static constexpr double kFitShare = 0.75;

  // The threads for the next step, given those the last one ran on (1 .. most) and the
  // wall time it took, against the budget (both in the same unit).
  int next(int active, int most, double stepTime, double budget);

 private:
  int quiet_ = 0;
};

}  // namespace marivelle::water
