#pragma once
// How many of the display's refreshes become steps of the water: one per refresh at most,
// and no more than a given number a second. A refresh earns the time since the one before
// in steps at the rate; a step is taken once a whole one is earned, give or take the
// unevenness of real refreshes, so that the display's own rate (60 on a 60 Hz display)
// takes every refresh and a lower one spreads its steps evenly over them. What is earned is
// capped: a slow machine, or a pause, never buys a burst of steps afterwards.

#include <optional>

namespace marivelle::frame {

class FramePacer {
 public:
  // How early a refresh may come and still take its step, in steps.
  static constexpr double kTolerance = 0.1;

  // Steps a second at most; 0 or less: as many as the display refreshes.
  void setRate(double stepsPerSecond) { rate_ = stepsPerSecond; }
  double rate() const { return rate_; }

  // A refresh came at `seconds` (of any steady clock): whether a step goes with it.
  bool refresh(double seconds);
  // The next refresh takes a step whatever the time since the last one (after a pause, or
  // a stretch with nothing to show).
  void restart() { last_.reset(); }

 private:
  struct Last {
    double at;
    double earned;
  };
  double rate_ = 0;
  std::optional<Last> last_;
};

}  // namespace marivelle::frame
