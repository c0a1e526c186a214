/*
 * Keeps a rectangle's pointer state and turns it into drawing. The pointer handlers only record: a
 * move sets the hover and restarts the show time, and a press is held until its release. The
 * per-frame update reads that state, advances the countdown and the level, then paints between the
 * painter's begin and end.
 */
#include "ui/widget.h"

#include <algorithm>

namespace marivelle::ui {
namespace {
constexpr float kMaxLevel = 0.9f;
constexpr float kShowSeconds = 2.0f;
}  // namespace

Widget::Widget(WidgetPainter& painter, int left, int top, int width, int height)
    : left(left), top(top), right(left + width), bottom(top + height), painter_(painter) {}

Widget::~Widget() = default;

void Widget::setText(std::string_view) {}

std::int32_t Widget::pollClick(std::int32_t) {
  return pressed;
}

Rect Widget::absoluteRect() const {
  Rect r{left, top, right, bottom};
  // Each left and top is relative to the parent, so the walk goes up to the root: 10 inside 100
  // inside 5 gives 115.
  for (const Widget* w = parent; w != nullptr; w = w->parent) {
    r.left += w->left;
    r.right += w->left;
    r.top += w->top;
    r.bottom += w->top;
  }
  return r;
}

bool Widget::contains(int x, int y) const {
  const Rect r = absoluteRect();
  return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

std::int32_t Widget::onPointerMove(int x, int y) {
  pointerX = x;
  pointerY = y;
  hovered = contains(x, y);
  // A message that repeats the last position must not keep an unhovered widget visible.
  if (x != lastMoveX || y != lastMoveY) {
    active = true;
    activeCountdown = kShowSeconds;
    lastMoveX = x;
    lastMoveY = y;
  }
  // Every widget sees every movement, and the window's own handling still gets it.
  return 0;
}

std::int32_t Widget::onButtonDown(int x, int y) {
  if (!contains(x, y)) return 0;
  pointerX = x;
  pointerY = y;
  pressed = acceptsClicks;
  return acceptsClicks;
}

std::int32_t Widget::onButtonUp(int, int) {
  // The release counts wherever the pointer is, so a press dragged off the widget still ends.
  if (!pressed) return 0;
  pressed = 0;
  return 1;
}

void Widget::draw() {
  drawSelf();
}

void Widget::update(float seconds) {
  if (active && activeCountdown > 0) {
    activeCountdown -= seconds;
    if (activeCountdown <= 0) {
      activeCountdown = 0;
      active = false;
    }
  }
  if (hovered && level < kMaxLevel) {
    level = std::min(level + seconds, kMaxLevel);
  } else if (!hovered && level > minLevel) {
    level = std::max(level - seconds, minLevel);
  }
  // Comes before drawing so that an overriding class paints with this frame's level.
  setLevel(level);
  // A widget nobody is looking at costs nothing.
  if (active || hovered) {
    painter_.begin();
    draw();
    painter_.end();
  }
}

void Widget::drawSelf() {
  painter_.fillRect(absoluteRect(), colour);
}

void Widget::setLevel(float) {}

void Widget::forgetPointer() {
  pressed = 0;
  hovered = false;
  level = minLevel;
  active = true;
  activeCountdown = kShowSeconds;
  setLevel(level);
}

std::uint32_t alphaForLevel(float level) {
  const float a = level * 255.0f;
  // Both limits precede the cast, which is undefined for values an unsigned integer cannot hold.
  if (!(a > 0.0f)) return 0;  // NaN too
  if (a >= 255.0f) return 255;
  return static_cast<std::uint32_t>(a);
}

}  // namespace marivelle::ui
