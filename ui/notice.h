#pragma once
// A few lines of text on a panel over the water, for a while: what the program says where
// the user is looking, such as why a button changed nothing. It stands with its bottom-right
// corner where it is put, takes no pointer input, and fades out over its last half second.

#include <memory>
#include <string_view>

#include "ui/label.h"
#include "ui/panel.h"

namespace marivelle::ui {

inline constexpr float kNoticeSeconds = 8.0f;

class Notice : public Panel {
 public:
  // Sized to the text (line feeds start new lines) with a margin, both times `scale`, the
  // screen's; `seconds` on show from now.
  Notice(WidgetPainter& painter, int right, int bottom, std::string_view text, double scale,
         float seconds = kNoticeSeconds);
  ~Notice() override;

  // Counts the time on show down and draws the notice while there is some left.
  void update(float seconds) override;
  void drawSelf() override;
  bool showing() const { return activeCountdown > 0; }

  std::unique_ptr<Label> label;
};

}  // namespace marivelle::ui
