#pragma once
// The one place where the program's picture decoding plugs into the change cycle. Built
// without the decoders, every picture shows a plain colour of its own instead, so the rest
// of the program runs the same.

#include "pictures/picture_cycle.h"

namespace marivelle::app {

// Whether the program was built with its picture decoders.
bool programDecodesPictures();

// Reads a picture file, or the bytes of a built-in one, stretched into the target.
pictures::PictureCycle::Loader programPictureLoader();

// The bytes of the built-in pictures 109 and 110.
pictures::PictureCycle::BuiltIns programBuiltInPictures();

}  // namespace marivelle::app
