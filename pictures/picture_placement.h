#pragma once
// How a picture is put on the screen: stretched to it, fitted inside it whole, or filling
// it with the rest cut off; and the screens it is put on, as rectangles of the screen-size
// picture, each of which shows the whole picture placed in it.

#include <cstdint>
#include <vector>

namespace marivelle::pictures {

// The stored values of the "Picture Fit" option.
enum class PictureFit : std::uint8_t {
  Stretch = 0,  // to the screen in both directions, its shape lost
  Fit = 1,      // whole, centred, its shape kept, black bars beside or above it
  Fill = 2,     // covering the screen, its shape kept, cut off evenly about its centre
};

struct PictureRect {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

struct PicturePlacement {
  PictureFit fit = PictureFit::Stretch;
  // In the pixels of the screen-size picture; empty: all of it is one screen. Whatever no
  // screen covers is black.
  std::vector<PictureRect> screens;
  friend bool operator==(const PicturePlacement&, const PicturePlacement&) = default;
};

}  // namespace marivelle::pictures
