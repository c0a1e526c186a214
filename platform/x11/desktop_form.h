#pragma once
// Where desktop mode draws on an X desktop. On the root window itself wherever that shows:
// its children clip what is drawn, so every window stays on top, and nothing of ours stands
// between the user and the desktop. That is only seen where nothing paints over the root:
// a compositing manager shows the root's background pixmap instead of what is drawn on it,
// and a desktop program (a file manager drawing icons) covers it with a window of its own.
// There the water goes into a window of ours of the desktop's type, below all others (just
// above the other program's desktop window, which would hide it), on every workspace, out
// of taskbars and pagers, over the primary screen.

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

#include "platform/x11/screen_cover.h"

namespace marivelle::platform::x11 {

// The atoms of the window manager's conventions the desktop window and the choice use.
struct DesktopAtoms {
  xcb_atom_t compositorSelection = XCB_NONE;  // _NET_WM_CM_S<screen>
  xcb_atom_t windowType = XCB_NONE, windowTypeDesktop = XCB_NONE;
  xcb_atom_t state = XCB_NONE, stateBelow = XCB_NONE, stateSticky = XCB_NONE,
             stateSkipTaskbar = XCB_NONE, stateSkipPager = XCB_NONE;
  xcb_atom_t desktop = XCB_NONE, clientList = XCB_NONE, name = XCB_NONE, utf8String = XCB_NONE,
             pid = XCB_NONE;
};

// One round trip.
DesktopAtoms internDesktopAtoms(xcb_connection_t* c, int screenNumber);

enum class DesktopForm { RootWindow, DesktopWindow };

struct DesktopFacts {
  bool composited = false;
  // The viewable desktop window of another program, or none.
  xcb_window_t otherDesktop = XCB_NONE;
  DesktopForm form() const {
    return composited || otherDesktop != XCB_NONE ? DesktopForm::DesktopWindow
                                                  : DesktopForm::RootWindow;
  }
  // Why, for MARIVELLE_DEBUG.
  std::string reason() const;
};

// A few round trips; windows past the first few hundred are not looked at.
DesktopFacts desktopFacts(xcb_connection_t* c, xcb_window_t root, const DesktopAtoms& atoms);

// A desktop window of ours over `area` of the root, not yet mapped, with a black background,
// taking its exposures and its end: XCB_NONE when it cannot be made.
xcb_window_t createDesktopWindow(xcb_connection_t* c, const xcb_screen_t& screen,
                                 const DesktopAtoms& atoms, const ScreenRect& area);
// Maps it at the bottom of the stack, or just above `above`.
void mapDesktopWindow(xcb_connection_t* c, xcb_window_t window, xcb_window_t above);

}  // namespace marivelle::platform::x11
