#pragma once
// The program's three buttons on a W x H screen, placed as the application places them, and
// the window procedure's way of offering them a mouse message.

#include <array>
#include <memory>

#include "tests/ui/scene_fixture.h"
#include "ui/button.h"
#include "ui/widget_painter.h"

namespace marivelle::ui::testing {

enum class Mouse { Move, Down, Up };

struct Buttons {
  explicit Buttons(int width = 400, int height = 64) : scene(width, height), w(width), h(height) {
    font = scene.makeFont();
    painter = std::make_unique<WidgetPainter>(scene.device, *font);
    option = std::make_unique<Button>(*painter, w - 375, h - 30, 120, 22, "Option");
    desktopMode = std::make_unique<Button>(*painter, w - 250, h - 30, 120, 22, "Desktop Mode");
    exit = std::make_unique<Button>(*painter, w - 125, h - 30, 120, 22, "Exit");
  }

  std::array<Button*, 3> all() const { return {option.get(), desktopMode.get(), exit.get()}; }

  // Offers the message to the buttons in order; the first that consumes it is asked for a
  // click. Returns whether one consumed it (else it goes on to the window's own handling).
  bool offer(Mouse kind, int x, int y) {
    for (Button* b : all()) {
      const std::int32_t consumed = kind == Mouse::Move   ? b->onPointerMove(x, y)
                                    : kind == Mouse::Down ? b->onButtonDown(x, y)
                                                          : b->onButtonUp(x, y);
      if (consumed != 0) {
        if (b->pollClick(0) != 0) ++clicks[b == option.get() ? 0 : b == desktopMode.get() ? 1 : 2];
        return true;
      }
    }
    return false;
  }

  // One frame of the buttons over a plain background, as the frame's drawing step runs them.
  void frame(float seconds, std::uint32_t background = 0x000000) {
    scene.render(background, [&] {
      for (Button* b : all()) b->update(seconds);
    });
  }

  Scene scene;
  int w, h;
  std::unique_ptr<TextureFont> font;
  std::unique_ptr<WidgetPainter> painter;
  std::unique_ptr<Button> option, desktopMode, exit;
  std::array<int, 3> clicks{};
};

}  // namespace marivelle::ui::testing
