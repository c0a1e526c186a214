#pragma once
// The one place where the program's picture decoding plugs into the change cycle.

#include <iosfwd>

#include "pictures/picture_cycle.h"

namespace marivelle::app {

// Reads a picture file, or the bytes of a built-in one, stretched into the target; a load
// the cycle cancels stops soon. Why a picture could not be shown goes to `diagnostics` when
// there is one; a picture refused for what it would cost to show is named on `notices`
// once per file as well.
pictures::PictureCycle::Loader programPictureLoader(std::ostream* diagnostics, std::ostream* notices);

// The bytes of the built-in pictures 109 and 110.
pictures::PictureCycle::BuiltIns programBuiltInPictures();

}  // namespace marivelle::app
