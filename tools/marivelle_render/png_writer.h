#pragma once
// One frame as an 8-bit RGB PNG file. Nothing in the file depends on when or where it was
// written, so the same frame always gives the same bytes.

#include <cstdint>
#include <string>

namespace marivelle::render {

// `bgrx`: rows of `pitch` bytes, 4 bytes a pixel (blue, green, red, unused). False with a
// reason when the file cannot be written.
bool writePng(const std::string& path, const std::uint8_t* bgrx, int pitch, int width, int height,
              std::string* error);

}  // namespace marivelle::render
