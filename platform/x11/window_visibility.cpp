/*
 * Settles whether a window shows through a chain of X requests that it polls. advance() sends a
 * stage's requests, collect() gathers the replies, and the matching take function either sends the
 * next stage or ends the refresh in finish(). The window's own facts come first, then a climb to
 * the root's child that holds it if its parent is another window, then the windows stacked above
 * that child. Replies are found by their place in requests_, so the ask and take functions must
 * agree on the order. The constructor has to learn root_ first; without it no refresh starts.
 */
#include "platform/x11/window_visibility.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <xcb/dpms.h>
#include <xcb/screensaver.h>
#include <xcb/xcbext.h>

namespace marivelle::platform::x11 {
namespace {

constexpr int kMaxTreeDepth = 32;
constexpr std::uint32_t kIconicState = 3;  // ICCCM WM_STATE
constexpr std::uint32_t kOpaque = 0xFFFFFFFFu;

// The order of the first stage's requests.
enum FactRequest : std::size_t {
  // These are indexes into requests_: askFacts() must fill all ten places in this order, with
  // skip() for a request it does not send, or takeFacts() would cast a reply to the wrong type.
  kAttributes,
  kGeometry,
  kPosition,
  kTree,
  kRootTree,
  kRootGeometry,
  kNetWmState,
  kWmState,
  kScreenSaver,
  kDpms
};
// Each window above ours: these three.
constexpr std::size_t kPerWindow = 3;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t atomOf(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
  return reply ? reply->atom : XCB_NONE;
}

xcb_intern_atom_cookie_t intern(xcb_connection_t* c, const char* name) {
  // Made if nobody has yet: a window manager started after us uses the same atom.
  return xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
}

bool present(xcb_connection_t* c, xcb_extension_t* extension) {
  const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
  return data != nullptr && data->present != 0;
}

template <class T>
std::vector<T> values(const xcb_get_property_reply_t* property) {
  std::vector<T> out;
  // An absent property comes back with format 0 and gives an empty list, as does one of another
  // width: for a 32-bit T the format must be 32. Twelve bytes then make three values.
  if (property == nullptr || property->format != 8 * sizeof(T)) return out;
  const int n = xcb_get_property_value_length(property) / static_cast<int>(sizeof(T));
  out.resize(static_cast<std::size_t>(std::max(n, 0)));
  if (!out.empty()) std::memcpy(out.data(), xcb_get_property_value(property), out.size() * sizeof(T));
  return out;
}

}  // namespace

WindowVisibility::WindowVisibility(std::shared_ptr<DisplayLink> link, xcb_window_t window,
                                   std::optional<ScreenRect> area)
    : link_(std::move(link)), window_(window), area_(area) {
  link_->use([&](xcb_connection_t* c) {
    // Every request goes out before the first answer is taken; taking each atom right after asking
    // for it would wait once per name.
    xcb_prefetch_extension_data(c, &xcb_screensaver_id);
    xcb_prefetch_extension_data(c, &xcb_dpms_id);
    const auto state = intern(c, "_NET_WM_STATE");
    const auto hidden = intern(c, "_NET_WM_STATE_HIDDEN");
    const auto wmState = intern(c, "WM_STATE");
    const auto opacity = intern(c, "_NET_WM_WINDOW_OPACITY");
    const auto tree = xcb_query_tree(c, window_);
    netWmState_ = atomOf(c, state);
    netWmStateHidden_ = atomOf(c, hidden);
    wmState_ = atomOf(c, wmState);
    opacity_ = atomOf(c, opacity);
    Reply<xcb_query_tree_reply_t> treeReply(xcb_query_tree_reply(c, tree, nullptr));
    if (treeReply) root_ = treeReply->root;
    hasScreenSaver_ = present(c, &xcb_screensaver_id);
    hasDpms_ = present(c, &xcb_dpms_id);
  });
}

WindowVisibility::~WindowVisibility() {
  if (!link_->use([&](xcb_connection_t* c) { dropRequests(c); })) {
    for (Request& r : requests_) std::free(r.reply);
  }
}

bool WindowVisibility::seen(Clock::time_point now) {
  if (root_ == XCB_NONE) return answer_;
  link_->use([&](xcb_connection_t* c) { advance(c, now); });
  return answer_;
}

void WindowVisibility::advance(xcb_connection_t* c, Clock::time_point now) {
  for (;;) {
    if (stage_ == Stage::Idle) {
      // The interval counts from the start of the last refresh: with 250 ms and a start at 1000, a
      // call at 1100 returns and one at 1250 starts. A refreshSoon() that comes during a refresh
      // stays set until that one has ended.
      if (!refreshSoon_ && started_ && now - lastStart_ < interval_) return;
      refreshSoon_ = false;
      started_ = true;
      lastStart_ = now;
      askFacts(c);
    }
    if (!collect(c)) return;
    switch (stage_) {
      case Stage::Facts: takeFacts(c); break;
      case Stage::Walk: takeParent(c); break;
      case Stage::Windows: takeWindowsAbove(c); break;
      case Stage::Idle: return;
    }
    if (stage_ == Stage::Idle) return;
  }
}

bool WindowVisibility::collect(xcb_connection_t* c) {
  bool all = true;
  for (Request& r : requests_) {
    // Places filled by skip() count as answered from the start, so their sequence 0 is never
    // polled, nor is a reply taken twice.
    if (r.answered) continue;
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(c, r.sequence, &reply, &error) == 0) {
      all = false;
      continue;
    }
    // An error (a window that went meanwhile) is an answer without a reply.
    std::free(error);
    r.reply = reply;
    r.answered = true;
  }
  return all;
}

void WindowVisibility::dropRequests(xcb_connection_t* c) {
  for (Request& r : requests_) {
    // xcb then throws the reply away when it arrives instead of keeping it queued. Pointers got
    // from reply() are dead after this function.
    if (!r.answered) xcb_discard_reply(c, r.sequence);
    std::free(r.reply);
  }
  requests_.clear();
}

void WindowVisibility::finish(xcb_connection_t* c, bool seen) {
  answer_ = seen;
  dropRequests(c);
  stage_ = Stage::Idle;
}

void WindowVisibility::askFacts(xcb_connection_t* c) {
  dropRequests(c);
  ask(xcb_get_window_attributes(c, window_).sequence);
  ask(xcb_get_geometry(c, window_).sequence);
  // xcb_get_geometry gives a place relative to the parent, so the window's origin is translated to
  // root coordinates: without borders, (4, 24) in a frame at (100, 50) becomes (104, 74).
  ask(xcb_translate_coordinates(c, window_, root_, 0, 0).sequence);
  ask(xcb_query_tree(c, window_).sequence);
  ask(xcb_query_tree(c, root_).sequence);
  ask(xcb_get_geometry(c, root_).sequence);
  if (netWmState_ != XCB_NONE)
    ask(xcb_get_property(c, 0, window_, netWmState_, XCB_ATOM_ATOM, 0, 64).sequence);
  else
    skip();
  if (wmState_ != XCB_NONE)
    ask(xcb_get_property(c, 0, window_, wmState_, XCB_GET_PROPERTY_TYPE_ANY, 0, 2).sequence);
  else
    skip();
  if (hasScreenSaver_)
    ask(xcb_screensaver_query_info(c, root_).sequence);
  else
    skip();
  if (hasDpms_)
    ask(xcb_dpms_info(c).sequence);
  else
    skip();
  stage_ = Stage::Facts;
  // Polling does not flush, so unsent requests would sit in the output buffer and the stage would
  // not complete.
  xcb_flush(c);
}

void WindowVisibility::takeFacts(xcb_connection_t* c) {
  const auto* attributes = reply<xcb_get_window_attributes_reply_t>(kAttributes);
  const auto* geometry = reply<xcb_get_geometry_reply_t>(kGeometry);
  const auto* position = reply<xcb_translate_coordinates_reply_t>(kPosition);
  const auto* tree = reply<xcb_query_tree_reply_t>(kTree);
  const auto* rootTree = reply<xcb_query_tree_reply_t>(kRootTree);
  if (attributes == nullptr || geometry == nullptr || position == nullptr || tree == nullptr || rootTree == nullptr) {
    finish(c, false);  // the window is gone
    return;
  }
  VisibilityFacts facts;
  facts.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  const std::vector<xcb_atom_t> states = values<xcb_atom_t>(reply<xcb_get_property_reply_t>(kNetWmState));
  const std::vector<std::uint32_t> wmState = values<std::uint32_t>(reply<xcb_get_property_reply_t>(kWmState));
  facts.minimised = std::find(states.begin(), states.end(), netWmStateHidden_) != states.end() ||
                    (!wmState.empty() && wmState.front() == kIconicState);
  if (const auto* saver = reply<xcb_screensaver_query_info_reply_t>(kScreenSaver))
    facts.screenSaverOn = saver->state == XCB_SCREENSAVER_STATE_ON || saver->state == XCB_SCREENSAVER_STATE_CYCLE;
  if (const auto* dpms = reply<xcb_dpms_info_reply_t>(kDpms))
    facts.displayAsleep = dpms->state != 0 && dpms->power_level != XCB_DPMS_DPMS_MODE_ON;
  facts.window = {position->dst_x, position->dst_y, geometry->width, geometry->height};
  if (area_) facts.window = intersection(facts.window, *area_);
  // Without the root's size the window's own rectangle serves as the screen, so no part of it
  // counts as off screen.
  if (const auto* screen = reply<xcb_get_geometry_reply_t>(kRootGeometry))
    facts.screen = {0, 0, screen->width, screen->height};
  else
    facts.screen = facts.window;
  // Replacing the whole struct also empties the last refresh's opaqueAbove, which
  // takeWindowsAbove() appends to.
  facts_ = facts;
  if (!seenWith(facts_)) {
    finish(c, false);
    return;
  }
  // Copied out, as is the parent, because the next ask function frees the replies these pointers
  // lead into.
  const xcb_window_t* children = xcb_query_tree_children(rootTree);
  rootChildren_.assign(children, children + xcb_query_tree_children_length(rootTree));
  const xcb_window_t parent = tree->parent;
  if (window_ == root_) {
    // The root itself: every window on it is above it.
    topLevel_ = XCB_NONE;
    askWindowsAbove(c);
  } else if (parent == root_) {
    topLevel_ = window_;
    topLevelFoundUnder_ = parent;
    askWindowsAbove(c);
  } else if (parent == topLevelFoundUnder_ && topLevel_ != XCB_NONE) {
    // Same parent as at the last search, so the climb is spared. If that top-level has left the
    // root since, askWindowsAbove() does not find it and clears both fields.
    askWindowsAbove(c);
  } else {
    // Reparented (by a window manager, or into a host): find the root's child that holds us.
    topLevel_ = XCB_NONE;
    topLevelFoundUnder_ = parent;
    walkDepth_ = 0;
    askParent(c, parent);
  }
}

void WindowVisibility::askParent(xcb_connection_t* c, xcb_window_t window) {
  dropRequests(c);
  walking_ = window;
  ask(xcb_query_tree(c, window).sequence);
  stage_ = Stage::Walk;
  xcb_flush(c);
}

void WindowVisibility::takeParent(xcb_connection_t* c) {
  const auto* tree = reply<xcb_query_tree_reply_t>(0);
  // Gives up on a window that has gone, on one without a parent, or at the 33rd reply, and answers
  // without regard to covering windows.
  if (tree == nullptr || tree->parent == XCB_NONE || ++walkDepth_ > kMaxTreeDepth) {
    topLevelFoundUnder_ = XCB_NONE;
    finish(c, seenWith(facts_));
    return;
  }
  if (tree->parent == root_) {
    // With our window inside a host inside a frame, the host's reply leads to asking about the
    // frame, and the frame's reply, naming the root, makes walking_ the top-level.
    topLevel_ = walking_;
    askWindowsAbove(c);
    return;
  }
  askParent(c, tree->parent);
}

void WindowVisibility::askWindowsAbove(xcb_connection_t* c) {
  dropRequests(c);
  std::vector<xcb_window_t> above;
  if (window_ == root_) {
    // The topmost first: the windows in front are the likeliest to cover the desktop.
    above.assign(rootChildren_.rbegin(), rootChildren_.rend());
  } else {
    // Children are listed bottom to top, so those after our top-level are above it: from A, B,
    // ours, D, E the windows D and E are kept.
    const auto at = std::find(rootChildren_.begin(), rootChildren_.end(), topLevel_);
    if (at == rootChildren_.end()) {
      // The tree changed under us: look for the top-level again next time.
      topLevel_ = XCB_NONE;
      topLevelFoundUnder_ = XCB_NONE;
      finish(c, seenWith(facts_));
      return;
    }
    // Nearest first, so a cap keeps the windows most likely to cover ours.
    above.assign(at + 1, rootChildren_.end());
  }
  if (above.size() > kMaxWindowsAbove) above.resize(kMaxWindowsAbove);
  // From here the list holds just the windows asked about, so entry i matches the replies at 3i,
  // 3i + 1 and 3i + 2.
  rootChildren_ = std::move(above);
  if (rootChildren_.empty()) {
    finish(c, seenWith(facts_));
    return;
  }
  for (const xcb_window_t w : rootChildren_) {
    ask(xcb_get_window_attributes(c, w).sequence);
    ask(xcb_get_geometry(c, w).sequence);
    if (opacity_ != XCB_NONE)
      ask(xcb_get_property(c, 0, w, opacity_, XCB_ATOM_CARDINAL, 0, 1).sequence);
    else
      skip();
  }
  stage_ = Stage::Windows;
  xcb_flush(c);
}

void WindowVisibility::takeWindowsAbove(xcb_connection_t* c) {
  for (std::size_t i = 0; i < rootChildren_.size(); ++i) {
    const auto* attributes = reply<xcb_get_window_attributes_reply_t>(i * kPerWindow);
    const auto* geometry = reply<xcb_get_geometry_reply_t>(i * kPerWindow + 1);
    if (attributes == nullptr || geometry == nullptr) continue;
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
      continue;
    // A window with an alpha channel, or one its manager makes translucent, shows what is
    // under it through a compositing manager: it hides nothing for sure.
    if (geometry->depth == 32) continue;
    const std::vector<std::uint32_t> opacity =
        values<std::uint32_t>(reply<xcb_get_property_reply_t>(i * kPerWindow + 2));
    // Without the property the window counts as opaque; a value below all ones, such as
    // 0x7FFFFFFF, makes it translucent.
    if (!opacity.empty() && opacity.front() != kOpaque) continue;
    // The position is that of the border's outer corner but the size leaves the border out: 300
    // wide with a border of 2 covers 304.
    const int border = 2 * geometry->border_width;
    facts_.opaqueAbove.push_back({geometry->x, geometry->y, geometry->width + border, geometry->height + border});
  }
  finish(c, seenWith(facts_));
}

}  // namespace marivelle::platform::x11
