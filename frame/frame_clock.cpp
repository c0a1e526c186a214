#include "frame/frame_clock.h"

namespace marivelle::frame {

template <class T, class ToSeconds>
double FrameClock::run(Times<T>& times, ClockCommand command, T current, ToSeconds toSeconds) {
  // A stopped clock reads its stop time, except for Start (which must see now) and the
  // absolute time.
  const bool frozen = times.stopTime != T{} && command != ClockCommand::Start &&
                      command != ClockCommand::AbsoluteTime;
  const T t = frozen ? times.stopTime : current;
  switch (command) {
    case ClockCommand::Start:
      if (stopped_) times.baseTime += t - times.stopTime;
      times.stopTime = T{};
      times.lastElapsedTime = t;
      stopped_ = false;
      return 0;
    case ClockCommand::Stop:
      times.stopTime = t;
      times.lastElapsedTime = t;
      stopped_ = true;
      return 0;
    case ClockCommand::AbsoluteTime:
      return toSeconds(t);
    case ClockCommand::AppTime:
      return toSeconds(t - times.baseTime);
    case ClockCommand::ElapsedTime: {
      const double elapsed = toSeconds(t - times.lastElapsedTime);
      times.lastElapsedTime = t;
      return elapsed;
    }
  }
  return 0;
}

double FrameClock::operator()(ClockCommand command) {
  if (!decided_) {
    decided_ = true;
    useCounter_ = clock_.performanceFrequency(&countsPerSecond_) && countsPerSecond_ > 0;
  }
  if (useCounter_) {
    const double perSecond = static_cast<double>(countsPerSecond_);
    return run(counts_, command, clock_.performanceCounter(), [perSecond](std::int64_t counts) {
      return static_cast<double>(counts) / perSecond;
    });
  }
  // The millisecond clock is read as unsigned, so a reading near its wrap is a large
  // positive time, never a negative one.
  const double now = static_cast<double>(clock_.milliseconds()) * 0.001;
  return run(seconds_, command, now, [](double s) { return s; });
}

}  // namespace marivelle::frame
