#pragma once
// A drop: a square patch of bell-shaped heights added around a centre cell. Rain and the
// wave sources disturb the water only through drops.

#include <cstdint>
#include <span>

namespace marivelle::water {

// Adds a drop of `radius` centred on (x, y) to a buffer of `width` cells per row; the peak
// is 2 << (intensity mod 32). The square x - r .. x + r, y - r .. y + r must lie inside the
// buffer; a drop that would not, or a radius below 1, is refused and changes nothing.
// True when the drop was stamped.
bool stampDrop(std::span<std::int32_t> buffer, int x, int y, int radius, int width, int intensity);

// The amount a drop adds at offset (dx, dy) from its centre, before the sum with the cell
// is truncated: A * e^(-(dx^2 + dy^2) * k) with k = ln(0.05 / r) / (-2 r^2) in single
// precision. Exposed for tests.
double dropWeight(int dx, int dy, int radius, int intensity);

}  // namespace marivelle::water
