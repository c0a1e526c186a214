/*
 * Decides whether the desktop needs a window of its own, and makes that window over plain xcb.
 * internDesktopAtoms comes first, because the other steps take its atoms. desktopFacts then asks
 * the X server about a compositing manager and another program's desktop window, and
 * createDesktopWindow and mapDesktopWindow build the window and show it at the bottom of the stack
 * or just above a given sibling. Requests go out in batches before their replies are read, to save
 * round trips. The map and property requests are only queued here, so the caller has to flush the
 * connection.
 */
#include "platform/x11/desktop_form.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace marivelle::platform::x11 {
namespace {

// Caps both the client list read from the root window and the merged list of candidates, which
// bounds the two requests sent for each window.
constexpr std::size_t kMaxWindowsLookedAt = 512;
// As the value of _NET_WM_DESKTOP this means the window shows on every workspace.
constexpr std::uint32_t kAllWorkspaces = 0xFFFFFFFFu;

// xcb allocates replies and errors with malloc, so they must go back through free, not delete.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Only sends the request; atomOf collects the answer. The 0 asks the server to create the atom if
// nobody has used the name yet.
xcb_intern_atom_cookie_t intern(xcb_connection_t* c, const std::string& name) {
  return xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data());
}

xcb_atom_t atomOf(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
  return reply ? reply->atom : XCB_NONE;
}

// A property that is not set comes back with format 0 and gives an empty list. The value length is
// in bytes, so 12 bytes make 3 values.
std::vector<std::uint32_t> cardinals(const xcb_get_property_reply_t* p) {
  if (p == nullptr || p->format != 32) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(p));
  return {values, values + xcb_get_property_value_length(p) / 4};
}

}  // namespace

DesktopAtoms internDesktopAtoms(xcb_connection_t* c, int screenNumber) {
  const char* names[] = {"_NET_WM_WINDOW_TYPE",
                         "_NET_WM_WINDOW_TYPE_DESKTOP",
                         "_NET_WM_STATE",
                         "_NET_WM_STATE_BELOW",
                         "_NET_WM_STATE_STICKY",
                         "_NET_WM_STATE_SKIP_TASKBAR",
                         "_NET_WM_STATE_SKIP_PAGER",
                         "_NET_WM_DESKTOP",
                         "_NET_CLIENT_LIST",
                         "_NET_WM_NAME",
                         "UTF8_STRING",
                         "_NET_WM_PID"};
  // The selection name carries the screen number: screen 0 gives _NET_WM_CM_S0.
  const xcb_intern_atom_cookie_t selection =
      intern(c, "_NET_WM_CM_S" + std::to_string(screenNumber));
  xcb_intern_atom_cookie_t cookies[std::size(names)];
  for (std::size_t i = 0; i < std::size(names); ++i) cookies[i] = intern(c, names[i]);
  DesktopAtoms a;
  a.compositorSelection = atomOf(c, selection);
  // Matched to `names` by position alone, so a new atom must go in at the same place in both
  // lists.
  xcb_atom_t* fields[] = {&a.windowType,     &a.windowTypeDesktop, &a.state,
                          &a.stateBelow,     &a.stateSticky,       &a.stateSkipTaskbar,
                          &a.stateSkipPager, &a.desktop,           &a.clientList,
                          &a.name,           &a.utf8String,        &a.pid};
  for (std::size_t i = 0; i < std::size(names); ++i) *fields[i] = atomOf(c, cookies[i]);
  return a;
}

std::string DesktopFacts::reason() const {
  if (composited) return "a compositing manager runs";
  if (otherDesktop != XCB_NONE) return "another program's desktop window covers the root window";
  return "no compositing manager runs and no other program covers the desktop";
}

// Does not tell our own window from others, so it belongs before mapDesktopWindow. A failed
// request counts as nothing found.
DesktopFacts desktopFacts(xcb_connection_t* c, xcb_window_t root, const DesktopAtoms& atoms) {
  DesktopFacts facts;
  const auto owner = xcb_get_selection_owner(c, atoms.compositorSelection);
  const auto tree = xcb_query_tree(c, root);
  const auto clients =
      xcb_get_property(c, 0, root, atoms.clientList, XCB_ATOM_WINDOW, 0, kMaxWindowsLookedAt);
  Reply<xcb_get_selection_owner_reply_t> ownerReply(
      xcb_get_selection_owner_reply(c, owner, nullptr));
  facts.composited = ownerReply && ownerReply->owner != XCB_NONE;
  Reply<xcb_query_tree_reply_t> treeReply(xcb_query_tree_reply(c, tree, nullptr));
  Reply<xcb_get_property_reply_t> clientsReply(xcb_get_property_reply(c, clients, nullptr));

  // The root's children (without a window manager the desktop program's window is one) and
  // the clients a window manager lists (with one, it may sit inside a frame).
  std::vector<xcb_window_t> candidates = cardinals(clientsReply.get());
  if (treeReply) {
    const xcb_window_t* children = xcb_query_tree_children(treeReply.get());
    candidates.insert(candidates.end(), children,
                      children + xcb_query_tree_children_length(treeReply.get()));
  }
  // The listed clients come first, so the cut falls on the root's children: 500 clients and 100
  // children keep 12 children.
  if (candidates.size() > kMaxWindowsLookedAt) candidates.resize(kMaxWindowsLookedAt);
  std::vector<xcb_get_property_cookie_t> types;
  std::vector<xcb_get_window_attributes_cookie_t> attributes;
  for (const xcb_window_t w : candidates) {
    types.push_back(xcb_get_property(c, 0, w, atoms.windowType, XCB_ATOM_ATOM, 0, 16));
    attributes.push_back(xcb_get_window_attributes(c, w));
  }
  // Goes on after a match so that every reply still outstanding is fetched and freed.
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    Reply<xcb_get_property_reply_t> type(xcb_get_property_reply(c, types[i], nullptr));
    Reply<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(c, attributes[i], nullptr));
    // A window destroyed since it was listed has no attributes reply and is passed over; an
    // unmapped one covers nothing.
    if (facts.otherDesktop != XCB_NONE || !attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE)
      continue;
    const std::vector<std::uint32_t> kinds = cardinals(type.get());
    if (std::find(kinds.begin(), kinds.end(), atoms.windowTypeDesktop) != kinds.end())
      facts.otherDesktop = candidates[i];
  }
  return facts;
}

xcb_window_t createDesktopWindow(xcb_connection_t* c, const xcb_screen_t& screen,
                                 const DesktopAtoms& atoms, const ScreenRect& area) {
  const xcb_window_t window = xcb_generate_id(c);
  // Values must follow the order of the mask bits: back pixel before event mask.
  const std::uint32_t values[] = {screen.black_pixel,
                                  XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  // The checked request waits for the server, so a refusal is known before any property is set.
  // The window stays unmapped, which lets a window manager find all the properties in place when
  // it is mapped.
  std::unique_ptr<xcb_generic_error_t, FreeDeleter> error(xcb_request_check(
      c, xcb_create_window_checked(
             c, XCB_COPY_FROM_PARENT, window, screen.root, static_cast<std::int16_t>(area.x),
             static_cast<std::int16_t>(area.y), static_cast<std::uint16_t>(area.width),
             static_cast<std::uint16_t>(area.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
             screen.root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values)));
  if (error) return XCB_NONE;
  // An atom that could not be interned is left out, as the server would reject a request naming
  // it.
  const auto set = [&](xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
                       std::uint32_t count, const void* data) {
    if (property != XCB_NONE && type != XCB_NONE)
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, format, count, data);
  };
  const std::uint32_t desktopType = atoms.windowTypeDesktop;
  set(atoms.windowType, XCB_ATOM_ATOM, 32, 1, &desktopType);
  std::vector<std::uint32_t> states;
  for (const xcb_atom_t s :
       {atoms.stateBelow, atoms.stateSticky, atoms.stateSkipTaskbar, atoms.stateSkipPager})
    if (s != XCB_NONE) states.push_back(s);
  set(atoms.state, XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(states.size()), states.data());
  set(atoms.desktop, XCB_ATOM_CARDINAL, 32, 1, &kAllWorkspaces);
  const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
  set(atoms.pid, XCB_ATOM_CARDINAL, 32, 1, &pid);
  const char title[] = "Marivelle";
  set(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1, title);
  set(atoms.name, atoms.utf8String, 8, sizeof title - 1, title);
  // WM_CLASS holds two strings, each with its zero byte: 10 + 10 = 20 bytes, so sizeof is not
  // reduced by one as for the title.
  const char windowClass[] = "marivelle\0Marivelle";
  set(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof windowClass, windowClass);
  // No keyboard focus: there is nothing to type into.
  const std::uint32_t hints[9] = {1 /* InputHint */, 0};
  set(XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
  return window;
}

void mapDesktopWindow(xcb_connection_t* c, xcb_window_t window, xcb_window_t above) {
  xcb_map_window(c, window);
  // A window manager stacks a desktop window itself; without one the request does it.
  if (above != XCB_NONE) {
    // The sibling's bit is lower than the stack mode's, so its value goes first.
    const std::uint32_t values[] = {above, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                         values);
  } else {
    // With no sibling named, this puts the window beneath all the others.
    const std::uint32_t values[] = {XCB_STACK_MODE_BELOW};
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, values);
  }
}

}  // namespace marivelle::platform::x11
