/*
 * Simulates windows, their message queue, timers, display refreshes and screens, with time taken
 * from an optional manual clock. Messages come in a fixed order: posted ones, then quit, then
 * paints, then timers. Nothing here really sleeps: a wait moves the clock to the next event, calls
 * a hook, or, when nothing can come, ends the program's loop with a quit. Destroyed windows stay
 * in the map with their records and presenters, and handles are not reused. Nothing here locks the
 * windows or the queue, so calls from several threads must not overlap.
 */
#include "platform/memory/memory_window_system.h"

#include <algorithm>
#include <limits>

namespace marivelle::platform {

// The window's frames go to a MemoryPresenter, and what it then shows to the observer, if
// there is one.
class MemoryWindowSystem::WindowPresenter : public platform::MemoryPresenter {
 public:
  // Keeps a reference to the owner, which therefore has to outlive the presenter.
  WindowPresenter(MemoryWindowSystem& owner, WindowHandle window, int width, int height)
      : MemoryPresenter(width, height), owner_(owner), window_(window) {}

  // The observer runs after the base class has released its mutex, so it can query this presenter
  // without a deadlock.
  bool present(const std::uint8_t* bgrx, int pitch, int width, int height) override {
    if (!MemoryPresenter::present(bgrx, pitch, width, height)) return false;
    tellObserver();
    return true;
  }
  bool presentChanged(const std::uint8_t* bgrx, int pitch, int width, int height,
                      std::span<const Rect> changed) override {
    if (!MemoryPresenter::presentChanged(bgrx, pitch, width, height, changed)) return false;
    tellObserver();
    return true;
  }

 private:
  void tellObserver() {
    if (!owner_.presentObserver_) return;
    // Reads the picture without the lock, which works because only the presenting thread changes
    // it and this runs on that thread. The observer gets the whole picture even after a partial
    // present.
    const PresentedFrame& shown = picture();
    owner_.presentObserver_(window_, shown.bgrx.data(), shown.width * 4, shown.width, shown.height);
  }

  MemoryWindowSystem& owner_;
  WindowHandle window_;
};

namespace {

constexpr int kMaxWindowSide = 16384;

// With now at 5 and when at 0xFFFFFFFB the difference is 10, so the moment has passed although its
// number is larger. This holds for distances below 2^31 milliseconds, about 24 days.
bool due(std::uint32_t now, std::uint32_t when) {
  // The millisecond clock wraps; a difference taken as signed orders readings across it.
  return static_cast<std::int32_t>(now - when) >= 0;
}

}  // namespace

// Starts with one primary screen at the origin, its sides clamped to 1 through 16384.
MemoryWindowSystem::MemoryWindowSystem(int screenWidth, int screenHeight, ManualClock* clock)
    : clock_(clock) {
  DisplayDevice screen;
  screen.name = "FAKE-1";
  screen.attachedToDesktop = true;
  screen.primary = true;
  screen.desktopRect = {0, 0, std::clamp(screenWidth, 1, kMaxWindowSide),
                        std::clamp(screenHeight, 1, kMaxWindowSide)};
  devices_.push_back(screen);
}

MemoryWindowSystem::~MemoryWindowSystem() = default;

// Treats a destroyed window as absent, so the methods that go through here ignore stale handles.
// window() and memoryPresenter() search the map directly and still see it.
MemoryWindowSystem::Window* MemoryWindowSystem::find(WindowHandle handle) {
  auto it = windows_.find(handle);
  return it == windows_.end() || it->second.record.destroyed ? nullptr : &it->second;
}

const MemoryWindowSystem::Window* MemoryWindowSystem::find(WindowHandle handle) const {
  auto it = windows_.find(handle);
  return it == windows_.end() || it->second.record.destroyed ? nullptr : &it->second;
}

WindowHandle MemoryWindowSystem::addWindow(Window window) {
  const WindowHandle handle = nextHandle_++;
  // Foreign windows get no presenter and are left out of created_, so code that reaches them must
  // expect a null presenter.
  if (!window.record.foreign) {
    const int w = std::clamp(window.record.rect.width(), 1, kMaxWindowSide);
    const int h = std::clamp(window.record.rect.height(), 1, kMaxWindowSide);
    window.presenter = std::make_unique<WindowPresenter>(*this, handle, w, h);
    created_.push_back(handle);
  }
  windows_.emplace(handle, std::move(window));
  return handle;
}

// --- the queue ---

bool MemoryWindowSystem::takeSystemMessage(Message* out, bool remove, bool timersRegardlessOfTime) {
  // Paints come before timers. An invalid window yields one paint however often it was
  // invalidated; without remove the flag stays and the same paint is reported again.
  for (auto& [handle, w] : windows_) {
    if (w.record.destroyed || !w.invalid) continue;
    *out = {handle, kWmPaint, 0, 0};
    if (remove) w.invalid = false;
    return true;
  }
  if (timers_.empty()) return false;
  const std::uint32_t t = now();
  // The timer due first; without a clock, or when the caller would otherwise wait, time
  // moves on to it.
  auto first = timers_.begin();
  // Compares by signed difference to survive the clock's wrap; the strict comparison lets the
  // earlier map entry win a tie.
  for (auto it = timers_.begin(); it != timers_.end(); ++it)
    if (static_cast<std::int32_t>(it->second.due - first->second.due) < 0) first = it;
  if (!due(t, first->second.due)) {
    if (!timersRegardlessOfTime) return false;
    if (clock_) clock_->advanceMilliseconds(static_cast<std::int32_t>(first->second.due - t));
  }
  *out = {first->first.first, kWmTimer, first->first.second, 0};
  // The next tick counts from now and not from the missed due time, so late ticks merge: a 10 ms
  // timer due at 100 and taken at 135 is next due at 145.
  if (remove) first->second.due = now() + static_cast<std::uint32_t>(first->second.period);
  return true;
}

// Moves messages whose time has come into the queue. They leave the schedule even if postMessage
// drops them because of a quit.
void MemoryWindowSystem::deliverScheduled() {
  if (scheduled_.empty()) return;
  const std::uint32_t t = now();
  for (auto it = scheduled_.begin(); it != scheduled_.end();) {
    if (due(t, it->first)) {
      postMessage(it->second);
      it = scheduled_.erase(it);
    } else {
      ++it;
    }
  }
}

void MemoryWindowSystem::postAt(std::uint32_t when, const Message& message) {
  // In the order given among those due at the same time.
  scheduled_.emplace_back(when, message);
}

// Scheduled messages are delivered first, so they line up behind those already queued.
bool MemoryWindowSystem::peekMessage(Message* out, bool remove) {
  deliverScheduled();
  if (!queue_.empty()) {
    *out = queue_.front();
    if (remove) queue_.pop_front();
    return true;
  }
  // Quit waits until the queue is empty, so everything posted before it is still seen.
  if (quitPending_) {
    *out = {0, kWmQuit, static_cast<std::uintptr_t>(*quitPending_), 0};
    if (remove) {
      quitPending_.reset();
      quitDelivered_ = true;
    }
    return true;
  }
  // After the quit was taken, neither paints nor timers are produced.
  if (quitDelivered_) return false;
  return takeSystemMessage(out, remove, false);
}

// Never blocks. If nothing is ready it jumps to the next timer, and with no timer either it notes
// that the program ran dry and answers with a quit of code 0, so a message loop ends instead of
// hanging.
bool MemoryWindowSystem::getMessage(Message* out) {
  if (peekMessage(out, true)) return out->message != kWmQuit;
  if (!quitDelivered_ && takeSystemMessage(out, true, true)) return true;
  ranDry_ = true;
  quitDelivered_ = true;
  *out = {0, kWmQuit, 0, 0};
  return false;
}

void MemoryWindowSystem::postMessage(const Message& message) {
  // Nothing posted after the quit message reaches the program.
  if (quitPending_ || quitDelivered_) return;
  queue_.push_back(message);
}

// The first code wins: calling again before the quit is taken changes nothing.
void MemoryWindowSystem::postQuitMessage(int exitCode) {
  if (!quitCode_) quitCode_ = exitCode;
  if (!quitPending_) quitPending_ = exitCode;
}

// Calls the procedure directly, past the queue and even after a quit. A destroyed window, or one
// without a procedure, answers 0.
std::intptr_t MemoryWindowSystem::sendMessage(const Message& message) {
  Window* w = find(message.window);
  if (w == nullptr || !w->procedure) return 0;
  // A copy: the procedure may create or destroy windows, which moves nothing in a map, but
  // it may also destroy this very window.
  WindowProcedure procedure = w->procedure;
  return procedure(message);
}

std::intptr_t MemoryWindowSystem::defaultWindowProcedure(const Message&) {
  ++defaultCalls_;
  return 0;
}

void MemoryWindowSystem::setRefreshInterval(std::int64_t counts) {
  // At least 1, because requestRefresh divides by the interval and takes 0 for unset.
  refreshInterval_ = std::max<std::int64_t>(counts, 1);
}

// Requests made before takeRefresh collapse into one, whichever window asks. Without a clock the
// refresh is ready at once.
void MemoryWindowSystem::requestRefresh(WindowHandle) {
  if (refreshPending_) return;
  refreshPending_ = true;
  if (!clock_) return;
  // Unless an interval was set, the display runs at 60 refreshes a second, derived from the
  // clock's own rate.
  const std::int64_t interval = refreshInterval_ > 0
                                    ? refreshInterval_
                                    : std::max<std::int64_t>(clock_->countsPerSecond() / 60, 1);
  const std::int64_t t = nowCounts();
  // The first request fixes the beat. With the anchor at 1000 and an interval of 100, a request at
  // 1250 is due at 1300, and one at exactly 1300 is due at 1400.
  if (!refreshAnchor_) refreshAnchor_ = t;
  // The next refresh after now, on the display's own beat.
  nextRefresh_ = *refreshAnchor_ + ((t - *refreshAnchor_) / interval + 1) * interval;
}

bool MemoryWindowSystem::takeRefresh() {
  if (!refreshPending_ || (clock_ && nowCounts() < nextRefresh_)) return false;
  refreshPending_ = false;
  ++refreshes_;
  refreshTimes_.push_back(nowCounts());
  return true;
}

// Looks without taking: paints and timers are peeked at with remove off and no time jump. Only due
// scheduled messages are moved, into the queue.
bool MemoryWindowSystem::workReady() {
  deliverScheduled();
  Message ignored;
  if (woken_ || !queue_.empty() || quitPending_) return true;
  if (!quitDelivered_ && takeSystemMessage(&ignored, false, false)) return true;
  return refreshPending_ && (!clock_ || nowCounts() >= nextRefresh_);
}

// Returns at once if there is work, using up a pending wake. Otherwise it finds the earliest of
// the timeout, refresh, timers and scheduled messages, and goes there.
void MemoryWindowSystem::waitForWork(int milliseconds) {
  if (workReady()) {
    woken_ = false;
    return;
  }
  ++wakeUps_;
  // The first thing waited for, in the clock's counts from now.
  const std::int64_t t = nowCounts();
  const std::int64_t perSecond = clock_ ? clock_->countsPerSecond() : 1000;
  std::optional<std::int64_t> first;
  const auto consider = [&](std::int64_t at) { first = first ? std::min(*first, at) : at; };
  // A negative timeout sets no limit. At 1,000,000 counts a second, 16 ms become 16,000 counts.
  if (milliseconds >= 0) consider(t + milliseconds * perSecond / 1000);
  // nextRefresh_ is valid here: without a clock, workReady would already have returned true for a
  // pending refresh.
  if (refreshPending_) consider(nextRefresh_);
  // Turns a millisecond reading into counts through its signed distance from now, so a wrap
  // between the two does no harm.
  const auto inCounts = [&](std::uint32_t when) {
    return t +
           static_cast<std::int64_t>(static_cast<std::int32_t>(when - now())) * perSecond / 1000;
  };
  for (const auto& [key, timer] : timers_) consider(inCounts(timer.due));
  for (const auto& [when, message] : scheduled_) consider(inCounts(when));
  if (waitHook_) {
    // The hook replaces the clock jump: it gets the counts left to wait, or -1 when nothing is
    // expected, and has to move time itself if time should pass.
    waitHook_(first ? std::max<std::int64_t>(*first - t, 0) : -1);
  } else if (first) {
    if (clock_) clock_->advanceCounts(*first - t);
  } else {
    // A real program would sleep until the user did something; here nobody will.
    ranDry_ = true;
    // Queues a quit with code 0 so that the loop ends; quitCode_ is left alone, as the program did
    // not ask for it.
    if (!quitPending_ && !quitDelivered_) quitPending_ = 0;
  }
  // A wake raised by the hook is spent on this wait and does not cut the next one short.
  woken_ = false;
  deliverScheduled();
}

// A hook takes the place of the clock; with neither, the call is counted and returns at once.
void MemoryWindowSystem::sleepMilliseconds(int milliseconds) {
  ++sleeps_;
  if (sleepHook_) {
    sleepHook_(milliseconds);
  } else if (clock_) {
    clock_->advanceMilliseconds(milliseconds);
  }
}

// --- windows ---

WindowHandle MemoryWindowSystem::createPopupWindow(const std::string& title, Rect rect,
                                                 WindowProcedure procedure) {
  // 0 is the answer for failure, and no window is recorded.
  if (creationFails_ || rect.width() < 1 || rect.height() < 1) return 0;
  Window w;
  w.record.title = title;
  w.record.popup = true;
  w.record.rect = rect;
  w.procedure = std::move(procedure);
  return addWindow(std::move(w));
}

WindowHandle MemoryWindowSystem::createChildWindow(WindowHandle parent, const std::string& title,
                                                 WindowProcedure procedure) {
  const Window* host = find(parent);
  if (creationFails_ || host == nullptr) return 0;
  Window w;
  w.record.title = title;
  w.record.parent = parent;
  // Takes the parent's size at creation, at its own origin; moveWindow acts on popups only and
  // does not resize children.
  w.record.rect = {0, 0, host->record.rect.width(), host->record.rect.height()};
  w.record.visible = true;
  w.procedure = std::move(procedure);
  return addWindow(std::move(w));
}

void MemoryWindowSystem::moveWindow(WindowHandle window, Rect rect) {
  Window* w = find(window);
  if (w == nullptr || !w->record.popup || rect.width() < 1 || rect.height() < 1) return;
  w->record.rect = rect;
  // The presenter is never null here: only createPopupWindow sets popup, and addWindow gives such
  // windows one. The record keeps the full size while the presenter's is capped.
  w->presenter->setClientSize(std::min(rect.width(), kMaxWindowSide),
                              std::min(rect.height(), kMaxWindowSide));
}

Rect MemoryWindowSystem::clientRect(WindowHandle window) const {
  const Window* w = find(window);
  if (w == nullptr) return {};
  return {0, 0, w->record.rect.width(), w->record.rect.height()};
}

void MemoryWindowSystem::showWindow(WindowHandle window, bool visible) {
  Window* w = find(window);
  if (w == nullptr) return;
  w->record.visible = visible;
  // Logs each call, including those that change nothing.
  w->record.showCalls.push_back(visible);
}

bool MemoryWindowSystem::isWindowVisible(WindowHandle window) const {
  const Window* w = find(window);
  return w != nullptr && w->record.visible;
}

bool MemoryWindowSystem::windowSeen(WindowHandle window) const {
  const Window* w = find(window);
  return w != nullptr && w->record.visible && !w->record.covered && !screenBlanked_;
}

void MemoryWindowSystem::setWindowCovered(WindowHandle window, bool covered) {
  if (Window* w = find(window)) w->record.covered = covered;
}

void MemoryWindowSystem::destroyWindow(WindowHandle window) {
  if (find(window) == nullptr) return;
  // Sent while the window is still alive, so its procedure can use it one last time. The procedure
  // may destroy the window itself, hence the second lookup.
  sendMessage({window, kWmDestroy, 0, 0});
  Window* w = find(window);
  if (w == nullptr) return;
  w->record.destroyed = true;
  w->record.visible = false;
  w->procedure = nullptr;
  // Removing the timers here matters because takeSystemMessage does not check whether a timer's
  // window still lives.
  for (auto it = timers_.begin(); it != timers_.end();) {
    it = it->first.first == window ? timers_.erase(it) : std::next(it);
  }
}

// The rectangle is ignored: the whole window is marked, and several calls before a paint lead to
// one paint message.
void MemoryWindowSystem::invalidateRect(WindowHandle window, const Rect*) {
  Window* w = find(window);
  if (w == nullptr) return;
  ++invalidations_;
  w->invalid = true;
}

void MemoryWindowSystem::updateWindow(WindowHandle window) {
  Window* w = find(window);
  if (w == nullptr || !w->invalid) return;
  // Cleared before the message goes out, so an invalidation made while painting survives and
  // brings another paint.
  w->invalid = false;
  sendMessage({window, kWmPaint, 0, 0});
}

void MemoryWindowSystem::setTimer(WindowHandle window, std::uintptr_t id, int milliseconds) {
  if (find(window) == nullptr) return;
  // A period of at least 1 keeps a timer from being due again at the same instant; the upper bound
  // keeps due times within reach of the signed comparison.
  const int period = std::clamp(milliseconds, 1, std::numeric_limits<std::int32_t>::max() / 2);
  // Setting an id again replaces that timer and restarts its period. The log below keeps the value
  // as asked, before clamping.
  timers_[{window, id}] = {now() + static_cast<std::uint32_t>(period), period};
  timerCalls_.push_back({window, id, milliseconds, true});
}

void MemoryWindowSystem::killTimer(WindowHandle window, std::uintptr_t id) {
  timers_.erase({window, id});
  // Logged even when no such timer was running.
  timerCalls_.push_back({window, id, 0, false});
}

bool MemoryWindowSystem::timerActive(WindowHandle window, std::uintptr_t id) const {
  return timers_.count({window, id}) != 0;
}

void MemoryWindowSystem::setCursor(CursorShape shape) {
  cursor_ = shape;
}

// Null for a destroyed or foreign window.
platform::Presenter* MemoryWindowSystem::presenter(WindowHandle window) {
  Window* w = find(window);
  return w == nullptr ? nullptr : w->presenter.get();
}

// Still answers after the window is destroyed, so its last picture and counts can be read.
platform::MemoryPresenter* MemoryWindowSystem::memoryPresenter(WindowHandle window) {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second.presenter.get();
}

void MemoryWindowSystem::paintErrorBox(WindowHandle window, Rect box, const std::string& text) {
  if (find(window) == nullptr) return;
  errorBoxes_.push_back({window, box, text});
}

// Only records the box and returns at once, without waiting for an answer.
void MemoryWindowSystem::messageBox(WindowHandle owner, const std::string& text,
                                  const std::string& caption, MessageBoxIcon icon) {
  messageBoxes_.push_back({owner, text, caption, icon});
}

// --- screens ---

std::vector<DisplayDevice> MemoryWindowSystem::displayDevices() const {
  return devices_;
}

// Needs an exact match with an attached, non-mirroring device. The result is kFirstMonitor plus
// the index, so it means something else once the device list is replaced; 0 means no match.
std::uintptr_t MemoryWindowSystem::monitorFromRect(const Rect& rect) const {
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    const DisplayDevice& d = devices_[i];
    if (d.attachedToDesktop && !d.mirroring && d.desktopRect == rect) return kFirstMonitor + i;
  }
  return 0;
}

Rect MemoryWindowSystem::primaryScreenRect() const {
  for (const DisplayDevice& d : devices_)
    if (d.primary && d.attachedToDesktop) return d.desktopRect;
  return {};
}

// Swaps the list silently, unlike changeDisplayDevices, which also tells the windows.
void MemoryWindowSystem::setDisplayDevices(std::vector<DisplayDevice> devices) {
  devices_ = std::move(devices);
}

void MemoryWindowSystem::changeDisplayDevices(std::vector<DisplayDevice> devices) {
  devices_ = std::move(devices);
  for (auto& [handle, w] : windows_) {
    // Foreign windows have no presenter to call, and destroyed ones should get no message. A lost
    // presenter stays lost, as requireReset does not lift that state.
    if (w.record.destroyed || w.record.foreign) continue;
    w.presenter->requireReset();
    postMessage({handle, kWmDisplayChange, 0, 0});
  }
}

// Sides of 0 are allowed here. The window has no procedure, so messages sent to it answer 0.
WindowHandle MemoryWindowSystem::addForeignWindow(int clientWidth, int clientHeight) {
  Window w;
  w.record.title = "foreign";
  w.record.foreign = true;
  w.record.visible = true;
  w.record.rect = {0, 0, std::clamp(clientWidth, 0, kMaxWindowSide),
                   std::clamp(clientHeight, 0, kMaxWindowSide)};
  return addWindow(std::move(w));
}

// Also finds destroyed windows, so callers have to check the record's destroyed flag.
const MemoryWindowSystem::WindowRecord* MemoryWindowSystem::window(WindowHandle window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second.record;
}

// Handles in creation order, including destroyed windows but not foreign ones.
std::vector<WindowHandle> MemoryWindowSystem::createdWindows() const {
  return created_;
}

}  // namespace marivelle::platform
