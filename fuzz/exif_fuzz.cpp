// Feeds arbitrary bytes to the Exif orientation reader, as the start of a JPEG file and as
// TIFF data: it must answer 1 to 8 for anything, reading nothing beyond the bytes, and turn
// a picture of one of the fuzzed sizes upright without fault.

#include <vector>

#include "fuzz/decoder_fuzz.h"
#include "pictures/decoding/exif_orientation.h"
#include "pictures/decoding/oriented_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace marivelle;
  const std::span<const std::uint8_t> bytes(data, size);
  const int orientation = pictures::jpegOrientation(bytes);
  fuzz::check(orientation >= 1 && orientation <= 8);
  const int fromTiff = pictures::exifOrientation(bytes);
  fuzz::check(fromTiff >= 1 && fromTiff <= 8);

  // A small picture numbered pixel by pixel, turned the way the input says: every pixel
  // arrives once, at the size the turn gives.
  const int width = size ? 1 + data[0] % 9 : 3, height = size > 1 ? 1 + data[1] % 7 : 2;
  pictures::DecodedImage upright;
  pictures::ImageRows whole(&upright);
  pictures::OrientedRows turn(whole, orientation, fuzz::fuzzLimits());
  fuzz::check(turn.begin(width, height,
                         size % 2 ? pictures::RowOrder::TopDown : pictures::RowOrder::BottomUp));
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = turn.nextRow();
    for (int x = 0; x < width; ++x) {
      const int n = y * width + x;
      row[4 * x] = static_cast<std::uint8_t>(n), row[4 * x + 1] = row[4 * x + 2] = 0;
      row[4 * x + 3] = 0xFF;
    }
    turn.rowDone();
  }
  fuzz::check(turn.complete());
  const bool turned = pictures::orientationTurns(orientation);
  fuzz::check(upright.width == (turned ? height : width) &&
              upright.height == (turned ? width : height));
  std::vector<bool> seen(static_cast<std::size_t>(width * height), false);
  for (int y = 0; y < upright.height; ++y)
    for (int x = 0; x < upright.width; ++x) {
      const int n = upright.row(y)[4 * x];
      fuzz::check(n < width * height && !seen[static_cast<std::size_t>(n)]);
      seen[static_cast<std::size_t>(n)] = true;
    }
  return 0;
}
