#pragma once
// The picture seen through the water: every output pixel takes the picture's pixel at a
// position shifted against the local slope of the surface. The plain variant samples one
// picture; the blended one samples the picture being left and the one being entered at the
// same place and mixes them by the cross-fade level.

#include <array>
#include <cstdint>

namespace marivelle::water {

// A refraction worker's rows. Unlike the propagation bands these cover every row. The
// output address and pitch are filled in at every frame from the image's lock.
struct RefractionBand {
  int firstRow = 0;
  int rowCount = 0;
  int width = 0;
  int height = 0;
  int bandIndex = 0;
  std::uint8_t* outputBase = nullptr;
  int outputPitch = 0;
};
using RefractionBands = std::array<RefractionBand, 4>;

// Rows 0 .. H - 1 split at H / 4, the last band taking the remainder.
RefractionBands refractionBands(int width, int height);

// What the passes read; nothing writes any of it while a pass runs.
struct RefractionSource {
  const std::int32_t* heights = nullptr;  // the raw or the smoothed field
  const std::uint8_t* fadeFrom = nullptr;
  const std::uint8_t* fadeTo = nullptr;
  int picturePitch = 0;
  std::uint8_t fadeLevel = 0;
};

void refractBand(const RefractionBand& band, const RefractionSource& source);
void blendRefractBand(const RefractionBand& band, const RefractionSource& source);

}  // namespace marivelle::water
