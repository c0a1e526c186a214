#pragma once
// The one place where the program's picture decoding plugs into the change cycle.

#include <iosfwd>

#include "pictures/picture_cycle.h"

namespace marivelle::app {

// Reads a picture file, or the bytes of a built-in one, placed into the target; a load the
// cycle cancels stops soon. A file that cannot be shown is named on `notices` once a run,
// with what is wrong with it, and passed over at once while it stays as it was; why goes to
// `diagnostics` each time as well, when there are any.
pictures::PictureCycle::Loader programPictureLoader(std::ostream* diagnostics, std::ostream* notices);

// The bytes of the built-in pictures 109 and 110.
pictures::PictureCycle::BuiltIns programBuiltInPictures();

}  // namespace marivelle::app
