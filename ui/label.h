#pragma once
// A line of text in one colour, as large as the text measures.

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/widget.h"

namespace marivelle::ui {

class Label : public Widget {
 public:
  Label(WidgetPainter& painter, int x, int y, std::string_view text, std::uint32_t colour);

  // Keeps the size measured at construction.
  void setText(std::string_view text) override;
  void drawSelf() override;

  std::string text;
};

}  // namespace marivelle::ui
