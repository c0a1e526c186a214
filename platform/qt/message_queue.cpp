/*
 * Keeps posted messages, the quit code, paints and timers apart and chooses between them only in
 * take(), so a message posted after postQuit() still comes out before the quit. Repeats are merged
 * on the way in, by looking through what is already waiting. Nothing here locks, so calls from
 * several threads need outside ordering.
 */
#include "platform/qt/message_queue.h"

#include <algorithm>

namespace marivelle::platform {

bool MessageQueue::post(const Message& message) {
  // Only the newest entry is compared, so a move never jumps over other input: move, click, move
  // stays three messages.
  if (message.message == kWmMouseMove && !posted_.empty() && posted_.back().message == kWmMouseMove &&
      posted_.back().window == message.window) {
    posted_.back() = message;
    return true;
  }
  // One change of the screens comes as several of the system's signals; a window that has
  // not yet taken the word of one learns of the others with it.
  if (message.message == kWmDisplayChange &&
      std::any_of(posted_.begin(), posted_.end(), [&](const Message& m) {
        return m.message == kWmDisplayChange && m.window == message.window;
      }))
    return true;
  // Tested after the merges above, which need no room and so succeed on a full queue.
  if (posted_.size() >= kMaxPosted) return false;
  posted_.push_back(message);
  return true;
}

void MessageQueue::postQuit(int exitCode) { quitCode_ = exitCode; }

void MessageQueue::invalidate(WindowHandle window) {
  if (!paintPending(window)) paints_.push_back(window);
}

void MessageQueue::validate(WindowHandle window) { std::erase(paints_, window); }

bool MessageQueue::paintPending(WindowHandle window) const {
  return std::find(paints_.begin(), paints_.end(), window) != paints_.end();
}

void MessageQueue::timerElapsed(WindowHandle window, std::uintptr_t id) {
  const std::pair key{window, id};
  // A timer that fires again after being taken joins at the back, so a fast one cannot starve the
  // others.
  if (std::find(timers_.begin(), timers_.end(), key) == timers_.end()) timers_.push_back(key);
}

void MessageQueue::dropTimer(WindowHandle window, std::uintptr_t id) {
  std::erase(timers_, std::pair{window, id});
}

void MessageQueue::dropWindow(WindowHandle window) {
  // The quit code belongs to no window and stays.
  std::erase_if(posted_, [window](const Message& m) { return m.window == window; });
  std::erase(paints_, window);
  std::erase_if(timers_, [window](const auto& t) { return t.first == window; });
}

bool MessageQueue::take(Message* out, bool remove) {
  Message next;
  if (!posted_.empty()) {
    next = posted_.front();
    if (remove) posted_.pop_front();
  } else if (quitCode_) {
    // Widening through intptr_t keeps the sign: -1 arrives with every bit set.
    next = {0, kWmQuit, static_cast<std::uintptr_t>(static_cast<std::intptr_t>(*quitCode_)), 0};
    if (remove) quitCode_.reset();
  } else if (!paints_.empty()) {
    next = {paints_.front(), kWmPaint, 0, 0};
    if (remove) paints_.erase(paints_.begin());
  } else if (!timers_.empty()) {
    next = {timers_.front().first, kWmTimer, timers_.front().second, 0};
    if (remove) timers_.erase(timers_.begin());
  } else {
    return false;
  }
  // With a null out and remove set, the message is simply discarded.
  if (out != nullptr) *out = next;
  return true;
}

}  // namespace marivelle::platform
