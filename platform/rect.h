#pragma once
// A rectangle of pixels on a window, a screen or a frame: right and bottom exclusive.

namespace marivelle::platform {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace marivelle::platform
