#pragma once
// The windowing system in memory, for tests and the headless renderer. Deterministic: a
// message queue the test posts to, windows that each present into a MemoryPresenter,
// foreign host windows a test declares with a client size, scripted screens, and a record
// of everything the program asked for (windows shown, timers, the cursor, message boxes,
// error boxes painted). Time passes only through an attached ManualClock: each sleep moves it
// on by the time slept (or runs the test's sleep hook instead), each wait for work moves it
// on to the first thing waited for (the refresh, a timer, a message posted for later, the
// bound; or runs the test's wait hook instead), and timers fire when it has passed their
// due time. The display refreshes 60 times a second of that clock unless told otherwise. It
// counts the waits that slept, the wake-ups of a real program. One thread uses it, as with
// the real system.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory/manual_clock.h"
#include "platform/memory/memory_presenter.h"
#include "platform/window_system.h"

namespace marivelle::platform {

class MemoryWindowSystem : public WindowSystem {
 public:
  // Handles of the screens' monitors: kFirstMonitor + the screen's index in the device list.
  static constexpr std::uintptr_t kFirstMonitor = 0x1001;

  // One primary screen of the given size at 32 bits per pixel. Without a clock no time
  // passes: sleeps only count and timers fire only when getMessage would otherwise wait.
  explicit MemoryWindowSystem(int screenWidth = 1024, int screenHeight = 768,
                            ManualClock* clock = nullptr);
  ~MemoryWindowSystem() override;

  // --- the queue ---
  bool peekMessage(Message* out, bool remove) override;
  // With nothing to deliver and no timer to wait for, a real system would wait for ever; the
  // memory system answers with the quit message instead and notes that it ran dry.
  bool getMessage(Message* out) override;
  void postMessage(const Message& message) override;
  void postQuitMessage(int exitCode) override;
  std::intptr_t sendMessage(const Message& message) override;
  std::intptr_t defaultWindowProcedure(const Message& message) override;
  void sleepMilliseconds(int milliseconds) override;
  void waitForWork(int milliseconds) override;
  void requestRefresh(WindowHandle window) override;
  bool takeRefresh() override;
  void wake() override { woken_ = true; }
  void wakeOnReadable(int fd) override { readableWakes_.push_back(fd); }
  void stopWakingOn(int fd) override { std::erase(readableWakes_, fd); }

  // --- windows ---
  WindowHandle createPopupWindow(const std::string& title, Rect rect,
                                 WindowProcedure procedure) override;
  WindowHandle createChildWindow(WindowHandle parent, const std::string& title,
                                 WindowProcedure procedure) override;
  // The window's rectangle and its client size follow at once.
  void moveWindow(WindowHandle window, Rect rect) override;
  Rect clientRect(WindowHandle window) const override;
  void showWindow(WindowHandle window, bool visible) override;
  bool isWindowVisible(WindowHandle window) const override;
  // A visible window, unless the test has covered it (setWindowCovered) or blanked the screen.
  bool windowSeen(WindowHandle window) const override;
  void destroyWindow(WindowHandle window) override;
  void invalidateRect(WindowHandle window, const Rect* rect) override;
  void updateWindow(WindowHandle window) override;
  void setTimer(WindowHandle window, std::uintptr_t id, int milliseconds) override;
  void killTimer(WindowHandle window, std::uintptr_t id) override;
  void setCursor(CursorShape shape) override;
  platform::Presenter* presenter(WindowHandle window) override;
  void paintErrorBox(WindowHandle window, Rect box, const std::string& text) override;
  void messageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                  MessageBoxIcon icon) override;

  // --- screens ---
  std::vector<DisplayDevice> displayDevices() const override;
  std::uintptr_t monitorFromRect(const Rect& rect) const override;
  Rect primaryScreenRect() const override;

  // --- scripting ---
  // The screens as they are from the start (before the program asks).
  void setDisplayDevices(std::vector<DisplayDevice> devices);
  // The screens change while the program runs: each window is posted kWmDisplayChange and
  // its device asked for a reset, as the real system does.
  void changeDisplayDevices(std::vector<DisplayDevice> devices);
  // A window of another program (the host of a preview) with the given client size.
  WindowHandle addForeignWindow(int clientWidth, int clientHeight);
  // The window stays visible but nothing of it can be seen (another window covers it).
  void setWindowCovered(WindowHandle window, bool covered);
  // The screen shows nothing (the screen saver or power saving blanked it).
  void setScreenBlanked(bool blanked) { screenBlanked_ = blanked; }
  // While set, every window creation fails (returns 0).
  void setWindowCreationFails(bool fails) { creationFails_ = fails; }
  // Runs instead of moving the clock at every sleep, with the milliseconds asked for.
  void setSleepHook(std::function<void(int milliseconds)> hook) { sleepHook_ = std::move(hook); }
  // Runs instead of moving the clock at every wait that has to sleep, with the clock's
  // counts until the first thing waited for, or -1 when nothing is (a real program would
  // sleep until input comes). Whatever it posts or lets pass ends the wait.
  void setWaitHook(std::function<void(std::int64_t counts)> hook) { waitHook_ = std::move(hook); }
  // The display refreshes every `counts` of the clock (at least 1), the first time that
  // long after the first request.
  void setRefreshInterval(std::int64_t counts);
  // The message reaches the queue once the millisecond clock reads `when`; a wait with
  // nothing else to do sleeps until then. Input a user gives at a time, in effect.
  void postAt(std::uint32_t when, const Message& message);
  // Sees every frame a window accepted, right after the presenter kept it: the picture the
  // window shows then (a present of the changed parts has written only those).
  using PresentObserver = std::function<void(WindowHandle window, const std::uint8_t* bgrx,
                                             int pitch, int width, int height)>;
  void setPresentObserver(PresentObserver observer) { presentObserver_ = std::move(observer); }

  // --- what happened ---
  struct WindowRecord {
    std::string title;
    WindowHandle parent = 0;
    bool foreign = false;
    bool popup = false;
    Rect rect;  // position on the screen (popups) or in the parent (children)
    bool visible = false;
    bool covered = false;
    bool destroyed = false;
    std::vector<bool> showCalls;  // every showWindow, in order
  };
  const WindowRecord* window(WindowHandle window) const;
  // Our own windows, in the order they were made.
  std::vector<WindowHandle> createdWindows() const;
  // The window's presenter, kept after the window was destroyed so a test can still look at
  // its last frame; null for foreign windows.
  platform::MemoryPresenter* memoryPresenter(WindowHandle window);

  struct TimerCall {
    WindowHandle window = 0;
    std::uintptr_t id = 0;
    int milliseconds = 0;  // 0 for a kill
    bool set = false;
    friend bool operator==(const TimerCall&, const TimerCall&) = default;
  };
  const std::vector<TimerCall>& timerCalls() const { return timerCalls_; }
  bool timerActive(WindowHandle window, std::uintptr_t id) const;

  CursorShape cursor() const { return cursor_; }

  struct MessageBoxRecord {
    WindowHandle owner = 0;
    std::string text;
    std::string caption;
    MessageBoxIcon icon = MessageBoxIcon::Information;
  };
  const std::vector<MessageBoxRecord>& messageBoxes() const { return messageBoxes_; }

  struct ErrorBoxRecord {
    WindowHandle window = 0;
    Rect box;
    std::string text;
  };
  const std::vector<ErrorBoxRecord>& errorBoxes() const { return errorBoxes_; }

  int invalidations() const { return invalidations_; }
  int sleeps() const { return sleeps_; }
  // Waits that slept, and refreshes taken, so far.
  int wakeUps() const { return wakeUps_; }
  int refreshesTaken() const { return refreshes_; }
  // The clock's counts when each refresh taken came.
  const std::vector<std::int64_t>& refreshTimes() const { return refreshTimes_; }
  const std::vector<int>& readableWakes() const { return readableWakes_; }
  int defaultProcedureCalls() const { return defaultCalls_; }
  // The exit code of the first quit message, once one was posted.
  std::optional<int> quitExitCode() const { return quitCode_; }
  bool quitDelivered() const { return quitDelivered_; }
  bool ranDry() const { return ranDry_; }

 private:
  class WindowPresenter;
  struct Window {
    WindowRecord record;
    WindowProcedure procedure;
    std::unique_ptr<WindowPresenter> presenter;
    bool invalid = false;
  };
  struct Timer {
    std::uint32_t due = 0;  // on the clock's millisecond scale
    int period = 0;
  };

  Window* find(WindowHandle handle);
  const Window* find(WindowHandle handle) const;
  WindowHandle addWindow(Window window);
  std::uint32_t now() const { return clock_ ? clock_->milliseconds() : 0; }
  // A pending paint or a due timer as a message; false when there is none.
  bool takeSystemMessage(Message* out, bool remove, bool timersRegardlessOfTime);

  ManualClock* clock_;
  std::vector<DisplayDevice> devices_;
  std::map<WindowHandle, Window> windows_;
  std::vector<WindowHandle> created_;
  WindowHandle nextHandle_ = 0x100;
  std::deque<Message> queue_;
  std::map<std::pair<WindowHandle, std::uintptr_t>, Timer> timers_;
  std::optional<int> quitCode_;     // the first quit's exit code
  std::optional<int> quitPending_;  // posted, not yet delivered
  bool quitDelivered_ = false;
  bool ranDry_ = false;
  bool creationFails_ = false;
  bool screenBlanked_ = false;
  // Whether a wait would end at once: something to take, or something it waits for come.
  bool workReady();
  void deliverScheduled();
  std::int64_t nowCounts() const { return clock_ ? clock_->counts() : 0; }

  std::function<void(int)> sleepHook_;
  std::function<void(std::int64_t)> waitHook_;
  std::int64_t refreshInterval_ = 0;  // 0: 1/60 s of the clock
  bool refreshPending_ = false;
  std::optional<std::int64_t> refreshAnchor_;
  std::int64_t nextRefresh_ = 0;
  bool woken_ = false;
  std::vector<int> readableWakes_;
  std::vector<std::pair<std::uint32_t, Message>> scheduled_;
  int wakeUps_ = 0;
  int refreshes_ = 0;
  std::vector<std::int64_t> refreshTimes_;
  PresentObserver presentObserver_;

  std::vector<TimerCall> timerCalls_;
  CursorShape cursor_ = CursorShape::Arrow;
  std::vector<MessageBoxRecord> messageBoxes_;
  std::vector<ErrorBoxRecord> errorBoxes_;
  int invalidations_ = 0;
  int sleeps_ = 0;
  int defaultCalls_ = 0;
};

}  // namespace marivelle::platform
