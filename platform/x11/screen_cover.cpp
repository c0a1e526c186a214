/*
 * Decides whether any pixel of a window can be seen, by cutting each opaque window above it out of
 * its on-screen rectangle. seenWith first rules out the states that hide everything, then
 * coveredBy keeps a list of uncovered pieces that subtract splits further.
 */
#include "platform/x11/screen_cover.h"

#include <algorithm>

namespace marivelle::platform::x11 {
namespace {

// The parts of `piece` outside `hole`: up to four bands (above, below, left, right).
void subtract(const ScreenRect& piece, const ScreenRect& hole, std::vector<ScreenRect>* out) {
  const ScreenRect overlap = intersection(piece, hole);
  if (overlap.empty()) {
    out->push_back(piece);
    return;
  }
  const int top = piece.y, bottom = piece.y + piece.height;
  const int overlapBottom = overlap.y + overlap.height;
  // The upper and lower bands take the full width and the side bands only the overlap's height, so
  // pieces never overlap. Cutting {2,3,4,4} from {0,0,10,10} leaves areas 30, 30, 8 and 16, which
  // is 100 - 16.
  if (overlap.y > top) out->push_back({piece.x, top, piece.width, overlap.y - top});
  if (bottom > overlapBottom) out->push_back({piece.x, overlapBottom, piece.width, bottom - overlapBottom});
  if (overlap.x > piece.x) out->push_back({piece.x, overlap.y, overlap.x - piece.x, overlap.height});
  const int right = piece.x + piece.width, overlapRight = overlap.x + overlap.width;
  if (right > overlapRight) out->push_back({overlapRight, overlap.y, right - overlapRight, overlap.height});
}

}  // namespace

ScreenRect intersection(const ScreenRect& a, const ScreenRect& b) {
  if (a.empty() || b.empty()) return {};
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  // Rectangles that merely touch share no pixel and give an empty result.
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

bool coveredBy(const ScreenRect& target, const std::vector<ScreenRect>& above, std::size_t maxPieces) {
  if (target.empty()) return true;
  std::vector<ScreenRect> left{target}, next;
  for (const ScreenRect& hole : above) {
    if (hole.empty()) continue;
    next.clear();
    for (const ScreenRect& piece : left) subtract(piece, hole, &next);
    left.swap(next);
    if (left.empty()) return true;
    // The limit is checked after each hole, so the list may briefly exceed it.
    if (left.size() > maxPieces) return false;
  }
  return false;
}

bool seenWith(const VisibilityFacts& facts) {
  if (!facts.viewable || facts.minimised || facts.screenSaverOn || facts.displayAsleep) return false;
  const ScreenRect onScreen = intersection(facts.window, facts.screen);
  if (onScreen.empty()) return false;
  return !coveredBy(onScreen, facts.opaqueAbove);
}

}  // namespace marivelle::platform::x11
