#pragma once
// Picture 109: the tiled floor of a swimming pool seen from above, light turquoise glazed
// tiles in darker grout, a dark blue lane line ending in a cross bar, a gentle fall of
// light across the floor and faint caustics. Moving water over straight grout lines shows
// every ripple.

#include "canvas.h"

namespace marivelle::tools {

Canvas paintPoolFloor(int width, int height);

}  // namespace marivelle::tools
