#pragma once
// A push button: a panel in the button colours with a centred caption. It is pressed by a
// press inside it, shows sunken while the pointer stays inside, and completes a click when
// the release comes inside too; a release outside cancels the click and is not consumed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "ui/label.h"
#include "ui/panel.h"

namespace marivelle::ui {

// Button colours; their alpha bytes come from the level.
inline constexpr std::uint32_t kButtonFace = 0x00AADDCC;
inline constexpr std::uint32_t kButtonLight = 0x00EEFFDD;
inline constexpr std::uint32_t kButtonDark = 0x006688AA;
// The button-text colour of the classic system scheme, opaque; pass the desktop's own where
// it is known.
inline constexpr std::uint32_t kButtonTextColour = 0xFF000000;

class Button : public Panel {
 public:
  // The caption is centred by its measured size (halves truncated toward zero), so the
  // painter's font must have its atlas first.
  Button(WidgetPainter& painter, int left, int top, int width, int height,
         std::optional<std::string_view> caption, std::uint32_t captionColour = kButtonTextColour);
  ~Button() override;

  void setText(std::string_view text) override;
  // Non-zero `peek`: whether it is pressed. 0 (take-click): whether a click completed since
  // the last take, clearing it.
  std::int32_t pollClick(std::int32_t peek) override;
  std::int32_t onButtonUp(int x, int y) override;
  void drawSelf() override;
  // Also drops a click not yet taken.
  void forgetPointer() override;

  std::int32_t clicked = 0;
  std::unique_ptr<Label> caption;
};

}  // namespace marivelle::ui
