/*
 * Turns pointer releases on a panel into clicks that a caller collects later. A release inside a
 * pressed button sets clicked, which stays set until pollClick(0) takes it or forgetPointer drops
 * it, so several clicks between two polls count as one.
 */
#include "ui/button.h"

namespace marivelle::ui {

Button::Button(WidgetPainter& painter, int left, int top, int width, int height,
               std::optional<std::string_view> captionText, std::uint32_t captionColour)
    : Panel(painter, left, top, width, height, kButtonFace, kButtonLight, kButtonDark) {
  acceptsClicks = 1;
  if (captionText) {
    // A caption 25 wide in a button 60 wide starts at 17; one 70 wide starts at -5 and sticks out
    // on both sides.
    const int x = (width - painter.textWidth(*captionText)) / 2;
    const int y = (height - painter.textHeight(*captionText)) / 2;
    caption = std::make_unique<Label>(painter, x, y, *captionText, captionColour);
    caption->parent = this;
  }
}

Button::~Button() = default;

void Button::setText(std::string_view text) {
  if (caption) caption->setText(text);
}

std::int32_t Button::pollClick(std::int32_t peek) {
  if (peek != 0) return pressed;
  const std::int32_t wasClicked = clicked;
  clicked = 0;
  return wasClicked;
}

std::int32_t Button::onButtonUp(int x, int y) {
  if (pressed) {
    // Cleared before the position is tested, so a release outside ends the press as well.
    pressed = 0;
    if (contains(x, y)) {
      clicked = 1;
      return 1;
    }
  }
  return Widget::onButtonUp(x, y);
}

void Button::forgetPointer() {
  Panel::forgetPointer();
  clicked = 0;
}

void Button::drawSelf() {
  const Rect r = absoluteRect();
  // Swapping the light and dark edges is all that makes the button look sunken.
  if (pressed && contains(pointerX, pointerY)) {
    painter().drawBevel(r, bevelBorder, bevelBorder, colour, darkColour, lightColour);
  } else {
    painter().drawBevel(r, bevelBorder, bevelBorder, colour, lightColour, darkColour);
  }
  if (caption) caption->drawSelf();
}

}  // namespace marivelle::ui
