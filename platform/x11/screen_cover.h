#pragma once
// What decides whether anything of a window can be seen, once the facts are gathered from
// the server: plain rectangles and flags, so the rules are tested without a display.

#include <cstddef>
#include <vector>

namespace marivelle::platform::x11 {

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

ScreenRect intersection(const ScreenRect& a, const ScreenRect& b);

// Whether the rectangles together cover every pixel of `target`. False as well when working
// it out would take more pieces than `maxPieces`: an answer of "covered" must be sure.
bool coveredBy(const ScreenRect& target, const std::vector<ScreenRect>& above, std::size_t maxPieces = 4096);

struct VisibilityFacts {
  bool viewable = false;        // mapped, and every ancestor too
  bool minimised = false;       // iconic, or hidden by the window manager
  bool screenSaverOn = false;   // the server's screen saver is showing
  bool displayAsleep = false;   // the monitor is in a power-saving state
  ScreenRect window;            // on the root window
  ScreenRect screen;            // the root window
  // Windows above ours (stacked above its top-level ancestor) that hide what lies under them.
  std::vector<ScreenRect> opaqueAbove;
};

bool seenWith(const VisibilityFacts& facts);

}  // namespace marivelle::platform::x11
