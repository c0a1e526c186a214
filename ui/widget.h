#pragma once
// The in-scene widgets: rectangles drawn into the Direct3D scene every frame, fed the main
// window's mouse messages, and faded by an opacity level. A widget appears when the pointer
// moves, stays for two seconds after the last movement (for as long as the pointer rests on
// it), brightens from 0.5 to 0.9 at 1.0 per second while hovered and dims back when left.
//
// Hit rectangles include their right and bottom edges: a 120 x 22 widget answers on
// 121 x 23 pixels. The virtual operations are declared in the order every widget class
// shares. Widgets draw through a WidgetPainter that must outlive them. User-interface
// thread only.

#include <cstdint>
#include <string_view>

#include "ui/widget_painter.h"

namespace marivelle::ui {

class Widget {
 public:
  Widget(WidgetPainter& painter, int left, int top, int width, int height);
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  virtual void setText(std::string_view text);
  // Widget: whether it is pressed. Non-zero `peek` only looks; 0 takes what a class keeps.
  virtual std::int32_t pollClick(std::int32_t peek);
  virtual ~Widget();
  // Handlers return non-zero when they consumed the message. Movement never is consumed.
  virtual std::int32_t onPointerMove(int x, int y);
  virtual std::int32_t onButtonUp(int x, int y);
  virtual std::int32_t onButtonDown(int x, int y);
  virtual void draw();
  // The per-frame operation: counts the activity down, moves the level, and draws the
  // widget (inside its own begin/end pair) while it is active or hovered.
  virtual void update(float seconds);
  virtual void drawSelf();
  virtual void setLevel(float level);
  // Forgets where the pointer was and what it pressed, as for a widget made anew: for when
  // its window comes back after being away (the pointer moved on meanwhile, unseen).
  virtual void forgetPointer();

  // The own rectangle moved by every ancestor's left and top.
  Rect absoluteRect() const;
  bool contains(int x, int y) const;
  // Seconds the widget stays visible without pointer movement; 0 once it has vanished.
  float remainingShowTime() const { return activeCountdown; }
  WidgetPainter& painter() const { return painter_; }

  std::int32_t left, top, right, bottom;
  std::uint32_t colour = 0;
  Widget* parent = nullptr;
  std::int32_t acceptsClicks = 0;
  std::int32_t pressed = 0;
  std::int32_t pointerX = 0, pointerY = 0;
  float activeCountdown = 2.0f;
  float level = 0.5f;
  float minLevel = 0.5f;
  bool hovered = false;
  bool active = true;
  std::int32_t lastMoveX = 0, lastMoveY = 0;

 private:
  WidgetPainter& painter_;
};

// The level as an alpha byte: truncated, limited to 0..255 (0.5 gives 127, 0.9 gives 229).
std::uint32_t alphaForLevel(float level);
// The colour with `alpha` as its alpha byte.
constexpr std::uint32_t withAlpha(std::uint32_t colour, std::uint32_t alpha) {
  return (colour & 0x00FFFFFFu) | (alpha << 24);
}

}  // namespace marivelle::ui
