/*
 * Measures the text once to size the widget, then paints the current text in one colour from the
 * widget's absolute top-left corner.
 */
#include "ui/label.h"

namespace marivelle::ui {

Label::Label(WidgetPainter& painter, int x, int y, std::string_view text, std::uint32_t colour)
    : Widget(painter, x, y, painter.textWidth(text), painter.textHeight(text)), text(text) {
  this->colour = colour;
}

void Label::setText(std::string_view newText) {
  text = newText;
}

void Label::drawSelf() {
  const Rect r = absoluteRect();
  painter().paintText(r.left, r.top, text, colour);
}

}  // namespace marivelle::ui
