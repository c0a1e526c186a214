/*
 * Draws a raised bevelled rectangle and fades it: setLevel puts a new alpha into the three stored
 * colours, and the next drawSelf hands them to the painter.
 */
#include "ui/panel.h"

namespace marivelle::ui {

Panel::Panel(WidgetPainter& painter, int left, int top, int width, int height, std::uint32_t face,
             std::uint32_t lightColour, std::uint32_t darkColour)
    : Widget(painter, left, top, width, height),
      lightColour(lightColour),
      darkColour(darkColour),
      bevelBorder(kBevelBorder) {
  // The inherited colour serves as the bevel's face.
  colour = face;
}

void Panel::drawSelf() {
  painter().drawBevel(absoluteRect(), bevelBorder, bevelBorder, colour, lightColour, darkColour);
}

void Panel::setLevel(float level) {
  const std::uint32_t a = alphaForLevel(level);
  colour = withAlpha(colour, a);
  lightColour = withAlpha(lightColour, a);
  darkColour = withAlpha(darkColour, a);
}

}  // namespace marivelle::ui
