#pragma once
// The one place where the program's picture decoding plugs into the change cycle.

#include <iosfwd>

#include "pictures/picture_cycle.h"

namespace marivelle::app {

// Reads a picture file, or the bytes of a built-in one, stretched into the target; why a
// picture could not be shown goes to `diagnostics` when there is one.
pictures::PictureCycle::Loader programPictureLoader(std::ostream* diagnostics);

// The bytes of the built-in pictures 109 and 110.
pictures::PictureCycle::BuiltIns programBuiltInPictures();

}  // namespace marivelle::app
