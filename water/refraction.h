#pragma once
// The picture seen through the water: every output pixel takes the picture's pixel at a
// position shifted against the local slope of the surface. The plain variant samples one
// picture; the blended one samples the picture being left and the one being entered at the
// same place and mixes them by the cross-fade level; the mixed one samples a picture that
// already holds that mix, with the blended variant's border and limits, which gives the
// blended bytes at the plain variant's cost while the level stands still.

#include <array>
#include <cstdint>

namespace marivelle::water {

// A refraction band's rows. Unlike the propagation bands these cover every row.
struct RefractionBand {
  int firstRow = 0;
  int rowCount = 0;
  int width = 0;
  int height = 0;
  int bandIndex = 0;
};
using RefractionBands = std::array<RefractionBand, 4>;

// Rows 0 .. H - 1 split at H / 4, the last band taking the remainder.
RefractionBands refractionBands(int width, int height);

// The pictures a frame's refraction samples: all of the output's size, rows `pitch` apart.
struct RefractionPictures {
  enum class Variant { Plain, Blended, Mixed };
  Variant variant = Variant::Plain;
  const std::uint8_t* from = nullptr;  // the picture shown, the one faded from, or the mix
  const std::uint8_t* to = nullptr;    // the one faded to (blended only)
  int width = 0, height = 0, pitch = 0;
  std::uint8_t fadeLevel = 0;  // blended only
  // Changes whenever the bytes behind `from` or `to` change where they are: the engine
  // takes a picture it refracted before for the same bytes only while this stays.
  std::uint64_t serial = 0;
};

// The memory the refraction writes, as the output image's lock gave it.
struct OutputRows {
  std::uint8_t* bits = nullptr;
  int pitch = 0;
  int width = 0, height = 0;
};

// What a pass reads and writes; nothing else writes any of it while the pass runs.
struct RefractionSource {
  RefractionPictures pictures;
  const std::int32_t* heights = nullptr;  // the raw or the smoothed field, W x H
  OutputRows output;
};

// Rows [firstRow, firstRow + rowCount) of the output, clipped to the image; only the
// columns [firstColumn, columnEnd) of them when given.
void refractRows(const RefractionSource& source, int firstRow, int rowCount, int firstColumn = 0,
                 int columnEnd = 1 << 30);
// refractRows over an output that holds its result from the heights `before` (W x H, as
// source.heights): only the pixels whose sample moved since are written (all of them for a
// pair blended at a level). How many were (a whole step of them counted where a kernel
// writes steps); where none was, the output already showed this frame.
int refractChangedRows(const RefractionSource& source, const std::int32_t* before, int firstRow,
                       int rowCount, int firstColumn, int columnEnd);

}  // namespace marivelle::water
