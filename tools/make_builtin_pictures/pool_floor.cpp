#include "pool_floor.h"

#include "noise.h"

namespace marivelle::tools {
namespace {

constexpr int kTile = 26;  // pixels from one grout line to the next
constexpr int kGrout = 2;  // grout width in pixels
constexpr int kBevel = 4;  // how far the glaze curves down towards the grout
constexpr std::uint32_t kSeed = 109;

const Colour kTileColour{0.56f, 0.85f, 0.87f};
const Colour kLaneColour{0.09f, 0.22f, 0.52f};
const Colour kGroutColour{0.44f, 0.60f, 0.61f};
const Colour kSunlight{1.0f, 0.99f, 0.93f};

// The lane line: two tile rows along the middle from the left quarter onwards, with a
// cross bar (the "T" that tells a swimmer the wall is near) two tiles wide.
bool laneTile(int column, int row, int columns, int rows) {
  const int middle = rows / 2;
  const int start = columns / 7;
  const bool line = (row == middle - 1 || row == middle) && column >= start;
  const bool bar =
      (column == start || column == start + 1) && row >= middle - 4 && row <= middle + 3;
  return line || bar;
}

}  // namespace

Canvas paintPoolFloor(int width, int height) {
  Canvas canvas(width, height);
  const int columns = (width + kTile - 1) / kTile;
  const int rows = (height + kTile - 1) / kTile;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int column = x / kTile, row = y / kTile;
      const int tx = x % kTile - kGrout / 2, ty = y % kTile - kGrout / 2;  // within the tile
      const bool grout = tx < 0 || ty < 0 || tx >= kTile - kGrout || ty >= kTile - kGrout;
      const float grain = hashUnit(x, y, kSeed) - 0.5f;

      Colour c;
      if (grout) {
        c = kGroutColour * (1.0f + 0.10f * grain);
      } else {
        const Colour base = laneTile(column, row, columns, rows) ? kLaneColour : kTileColour;
        // Each tile is fired a little differently.
        const float tone = 1.0f + 0.05f * (hashUnit(column, row, kSeed + 1) - 0.5f);
        const float tint = 0.03f * (hashUnit(column, row, kSeed + 2) - 0.5f);
        c = Colour{base.r * (tone - tint), base.g * tone, base.b * (tone + tint)};
        // The glaze rounds off towards the edges: lit from the top left, shaded below right.
        const int inner = kTile - kGrout - 1;
        const float left = 1.0f - smoothstep(0.0f, kBevel, static_cast<float>(tx));
        const float top = 1.0f - smoothstep(0.0f, kBevel, static_cast<float>(ty));
        const float right = 1.0f - smoothstep(0.0f, kBevel, static_cast<float>(inner - tx));
        const float bottom = 1.0f - smoothstep(0.0f, kBevel, static_cast<float>(inner - ty));
        c = c * (1.0f + 0.10f * (left + top) - 0.14f * (right + bottom));
        c = c * (1.0f + 0.035f * grain);
      }

      // Light falls from the top left and varies slowly, as under open sky.
      const float fx = static_cast<float>(x) / static_cast<float>(width);
      const float fy = static_cast<float>(y) / static_cast<float>(height);
      const float gradient = 1.07f - 0.16f * (0.55f * fx + 0.45f * fy);
      const float cloud = 0.94f + 0.12f * fractalNoise(x / 180.0f, y / 180.0f, kSeed + 3, 3);
      c = c * (gradient * cloud);

      const float light = caustics(static_cast<float>(x), static_cast<float>(y), 74.0f, kSeed + 4);
      const float patch =
          smoothstep(0.35f, 0.75f, fractalNoise(x / 140.0f, y / 140.0f, kSeed + 5, 2));
      canvas.at(x, y) = c + kSunlight * (0.16f * light * (0.4f + 0.6f * patch));
    }
  }
  return canvas;
}

}  // namespace marivelle::tools
