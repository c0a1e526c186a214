/*
 * Keeps one running Qt timer for each window and id pair, and turns Qt's timer events back into
 * that pair for the elapsed callback.
 */
#include "platform/qt/qt_timers.h"

#include <algorithm>

#include <QTimerEvent>

namespace marivelle::platform {

void TimerTable::set(WindowHandle window, std::uintptr_t id, int milliseconds) {
  // Without this the old Qt timer would run on with its id lost from the map.
  kill(window, id);
  const int period = std::clamp(milliseconds, kMinimumPeriod, kMaximumPeriod);
  const int qtId = startTimer(period, Qt::PreciseTimer);
  if (qtId != 0) timers_[{window, id}] = qtId;
}

void TimerTable::kill(WindowHandle window, std::uintptr_t id) {
  const auto it = timers_.find({window, id});
  if (it == timers_.end()) return;
  killTimer(it->second);
  timers_.erase(it);
}

void TimerTable::killAll(WindowHandle window) {
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->first.first == window) {
      killTimer(it->second);
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
}

void TimerTable::timerEvent(QTimerEvent* event) {
  for (const auto& [key, qtId] : timers_)
    if (qtId == event->timerId()) {
      // Returning right after the callback keeps the loop off an iterator the callback may have
      // erased.
      elapsed_(key.first, key.second);
      return;
    }
}

}  // namespace marivelle::platform
