#pragma once
// The program's message queue, in the order the system hands messages out: posted and input
// messages first come, first served; then the quit message once nothing else is posted;
// then paint requests, one per window however often it was invalidated; then elapsed
// timers, one per timer however often it fired. Mouse moves that pile up while the program
// is busy collapse into the latest one, a window waits for one word of a change of the
// screens at most, and the queue holds a bounded number of messages.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "platform/messages.h"

namespace marivelle::platform {

class MessageQueue {
 public:
  static constexpr std::size_t kMaxPosted = 10000;

  // False when the queue is full and the message was dropped.
  bool post(const Message& message);
  // kWmQuit with the exit code in wParam, after everything posted.
  void postQuit(int exitCode);
  void invalidate(WindowHandle window);
  void validate(WindowHandle window);
  bool paintPending(WindowHandle window) const;
  void timerElapsed(WindowHandle window, std::uintptr_t id);
  void dropTimer(WindowHandle window, std::uintptr_t id);
  // Forgets every message, paint and timer of a window that is gone.
  void dropWindow(WindowHandle window);

  // The next message; `remove` takes it off the queue (a paint request taken is validated).
  bool take(Message* out, bool remove);

 private:
  std::deque<Message> posted_;
  std::optional<int> quitCode_;
  std::vector<WindowHandle> paints_;
  std::vector<std::pair<WindowHandle, std::uintptr_t>> timers_;
};

}  // namespace marivelle::platform
