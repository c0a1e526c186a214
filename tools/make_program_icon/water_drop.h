#pragma once
// The program icon: a blue water drop with a highlight, falling into a ring of ripple, on a
// transparent background. Painted at any size from the same shapes, edges antialiased by
// their distance to the pixel centre, so the small sizes stay crisp rather than blurred
// copies of the large one. Plain float arithmetic (no fused multiply-add, no transcendental
// functions; sqrt is exact), so every machine paints the same bytes.

#include <cstdint>
#include <vector>

namespace marivelle::tools {

// size * size pixels, row by row, 4 bytes each: red, green, blue and alpha (not
// premultiplied), as PNG stores them.
std::vector<std::uint8_t> paintWaterDrop(int size);

}  // namespace marivelle::tools
