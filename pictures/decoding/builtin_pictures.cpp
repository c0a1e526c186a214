/*
 * Looks up a picture number and returns a view of the matching JPEG bytes linked into the program.
 * Nothing is copied, and the arrays have static storage, so the span stays valid for the whole
 * run.
 */
#include "pictures/decoding/builtin_pictures.h"

#include <cstddef>

// Defined in the file that make_builtin_pictures writes into the build directory.
namespace marivelle::pictures::builtin_data {
// Declared without a bound, so sizeof cannot give its length here; that comes from the separate
// size constant.
extern const std::uint8_t kPoolFloorJpeg[];
extern const std::size_t kPoolFloorJpegSize;
extern const std::uint8_t kSunlitPebblesJpeg[];
extern const std::size_t kSunlitPebblesJpegSize;
}  // namespace marivelle::pictures::builtin_data

namespace marivelle::pictures {

std::span<const std::uint8_t> builtInPicture(int resourceId) {
  switch (resourceId) {
    case kFirstBuiltInPicture:
      return {builtin_data::kPoolFloorJpeg, builtin_data::kPoolFloorJpegSize};
    case kSecondBuiltInPicture:
      return {builtin_data::kSunlitPebblesJpeg, builtin_data::kSunlitPebblesJpegSize};
    default:
      return {};
  }
}

}  // namespace marivelle::pictures
