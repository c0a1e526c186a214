#pragma once
// Window timers on Qt's timers. Setting a timer that exists restarts it with the new
// period, as the system does; a timer's expiry is reported, not queued, so a slow program
// sees one kWmTimer per timer however many periods it missed.

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include <QObject>

#include "platform/messages.h"

namespace marivelle::platform {

class TimerTable : public QObject {
 public:
  // The system's bounds on a timer's period, in milliseconds.
  static constexpr int kMinimumPeriod = 10;
  static constexpr int kMaximumPeriod = 0x7FFFFFFF;

  explicit TimerTable(std::function<void(WindowHandle, std::uintptr_t)> elapsed) : elapsed_(std::move(elapsed)) {}

  void set(WindowHandle window, std::uintptr_t id, int milliseconds);
  void kill(WindowHandle window, std::uintptr_t id);
  void killAll(WindowHandle window);

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  using Key = std::pair<WindowHandle, std::uintptr_t>;
  std::function<void(WindowHandle, std::uintptr_t)> elapsed_;
  std::map<Key, int> timers_;  // -> Qt's timer id
};

}  // namespace marivelle::platform
