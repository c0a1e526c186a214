/*
 * Shows a text panel for a limited time, with one countdown driving visibility, fading and
 * drawing. The owner calls update() with the seconds passed, and it also paints the panel and its
 * label.
 */
#include "ui/notice.h"

#include <algorithm>
#include <cmath>

#include "ui/button.h"

namespace marivelle::ui {
namespace {

constexpr int kMarginX = 8, kMarginY = 5;
constexpr float kFadeSeconds = 0.5f;
constexpr float kLevel = 0.9f;

int scaled(int length, double scale) {
  return static_cast<int>(std::lround(length * scale));
}

}  // namespace

// With a scale of 1.5 the margins become 12 and 8, so a text of 100 by 20 gives a panel of 124 by
// 36; with right at 800 it starts at 676.
Notice::Notice(WidgetPainter& painter, int right, int bottom, std::string_view text, double scale,
               float seconds)
    : Panel(painter, right - painter.textWidth(text) - 2 * scaled(kMarginX, scale),
            bottom - painter.textHeight(text) - 2 * scaled(kMarginY, scale),
            painter.textWidth(text) + 2 * scaled(kMarginX, scale),
            painter.textHeight(text) + 2 * scaled(kMarginY, scale), kButtonFace, kButtonLight,
            kButtonDark) {
  bevelBorder = scaled(kBevelBorder, scale);
  label = std::make_unique<Label>(painter, scaled(kMarginX, scale), scaled(kMarginY, scale), text,
                                  kButtonTextColour);
  label->parent = this;
  activeCountdown = std::max(seconds, 0.0f);
  active = activeCountdown > 0;
  level = kLevel;
}

Notice::~Notice() = default;

void Notice::update(float seconds) {
  if (!showing()) return;
  activeCountdown = std::max(activeCountdown - seconds, 0.0f);
  active = activeCountdown > 0;
  // Full until half a second is left: at 0.25 seconds it is 0.9 * 0.5 = 0.45.
  level = kLevel * std::min(activeCountdown / kFadeSeconds, 1.0f);
  setLevel(level);
  // Dividing by kLevel lets the text start at full strength and reach zero together with the
  // panel.
  label->colour = withAlpha(label->colour, alphaForLevel(level / kLevel));
  // The countdown may have run out just above.
  if (!showing()) return;
  painter().begin();
  draw();
  painter().end();
}

void Notice::drawSelf() {
  Panel::drawSelf();
  label->drawSelf();
}

}  // namespace marivelle::ui
