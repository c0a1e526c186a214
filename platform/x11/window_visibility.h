#pragma once
// Whether anything of one of our windows can be seen, worked out from the server's window
// tree: the window is viewable and not minimised, part of it is on the screen, not all of it
// lies under the opaque windows stacked above its top-level ancestor (the root's children
// come in stacking order; a compositing manager's overlay window is not among them, so this
// holds with one and without), the screen saver is not showing and the monitor is awake.
//
// It is asked once a frame and never waits for the server: it sends one stage's requests,
// takes their answers on a later call once they are in, and meanwhile answers with what it
// worked out last. A refresh starts at most every kRefreshInterval, or at the next call
// after refreshSoon(). Until the first refresh is done the window counts as seen.
//
// The window may be the root window itself (what shows of the desktop's background): every
// window on it then lies above it. An area limits what counts to a part of the window (on
// the root window's coordinates), such as the primary screen of several.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/x11/display_link.h"
#include "platform/x11/screen_cover.h"

namespace marivelle::platform::x11 {

class WindowVisibility {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kRefreshInterval{250};
  // Windows above ours looked at, nearest first; more cannot make it "covered" for sure.
  static constexpr std::size_t kMaxWindowsAbove = 256;

  // One round trip: the atoms and extensions it asks about.
  WindowVisibility(std::shared_ptr<DisplayLink> link, xcb_window_t window,
                   std::optional<ScreenRect> area = std::nullopt);
  ~WindowVisibility();
  WindowVisibility(const WindowVisibility&) = delete;
  WindowVisibility& operator=(const WindowVisibility&) = delete;

  bool seen(Clock::time_point now);
  // How often a refresh starts without being asked for: kRefreshInterval unless told (a
  // watch that hears of every change needs it only for what it cannot hear, such as the
  // monitor's power saving).
  void setRefreshInterval(std::chrono::milliseconds interval) { interval_ = interval; }
  // Something changed that may change the answer (the window was shown, hidden, exposed).
  void refreshSoon() { refreshSoon_ = true; }
  void setArea(std::optional<ScreenRect> area) {
    area_ = area;
    refreshSoon_ = true;
  }

 private:
  enum class Stage { Idle, Facts, Walk, Windows };
  struct Request {
    unsigned int sequence = 0;
    void* reply = nullptr;
    bool answered = false;
  };

  void advance(xcb_connection_t* c, Clock::time_point now);
  void ask(unsigned int sequence) { requests_.push_back({sequence, nullptr, false}); }
  void skip() { requests_.push_back({0, nullptr, true}); }
  bool collect(xcb_connection_t* c);
  template <class T>
  const T* reply(std::size_t index) const {
    return index < requests_.size() ? static_cast<const T*>(requests_[index].reply) : nullptr;
  }
  void dropRequests(xcb_connection_t* c);
  void finish(xcb_connection_t* c, bool seen);

  void askFacts(xcb_connection_t* c);
  void takeFacts(xcb_connection_t* c);
  void askParent(xcb_connection_t* c, xcb_window_t window);
  void takeParent(xcb_connection_t* c);
  void askWindowsAbove(xcb_connection_t* c);
  void takeWindowsAbove(xcb_connection_t* c);

  const std::shared_ptr<DisplayLink> link_;
  const xcb_window_t window_;
  std::optional<ScreenRect> area_;
  xcb_window_t root_ = XCB_NONE;
  xcb_atom_t netWmState_ = XCB_NONE, netWmStateHidden_ = XCB_NONE, wmState_ = XCB_NONE, opacity_ = XCB_NONE;
  bool hasScreenSaver_ = false, hasDpms_ = false;

  std::chrono::milliseconds interval_ = kRefreshInterval;
  bool answer_ = true;
  bool refreshSoon_ = true;
  bool started_ = false;
  Clock::time_point lastStart_{};
  Stage stage_ = Stage::Idle;
  std::vector<Request> requests_;

  VisibilityFacts facts_;
  std::vector<xcb_window_t> rootChildren_;
  // The child of the root that holds our window (ours, or a window manager's frame), and
  // our window's parent when it was found: a new parent means a new search.
  xcb_window_t topLevel_ = XCB_NONE;
  xcb_window_t topLevelFoundUnder_ = XCB_NONE;
  xcb_window_t walking_ = XCB_NONE;
  int walkDepth_ = 0;
};

}  // namespace marivelle::platform::x11
