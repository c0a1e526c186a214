#pragma once
// A raised bevelled rectangle whose colours fade with the level.

#include <cstdint>

#include "ui/widget.h"

namespace marivelle::ui {

// The bevel's borders in pixels.
inline constexpr int kBevelBorder = 2;

class Panel : public Widget {
 public:
  Panel(WidgetPainter& painter, int left, int top, int width, int height, std::uint32_t face,
        std::uint32_t lightColour, std::uint32_t darkColour);

  void drawSelf() override;
  // The level's alpha byte goes into the face, light and dark colours.
  void setLevel(float level) override;

  std::uint32_t lightColour;
  std::uint32_t darkColour;
  // The bevel's borders in pixels: kBevelBorder, times the screen's scale where it has one.
  int bevelBorder;
};

}  // namespace marivelle::ui
