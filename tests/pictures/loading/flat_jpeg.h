#pragma once
// JPEG files of one flat mid grey, written bit by bit: every block's coefficients are zero,
// so a picture of any size takes two bits per block as a baseline file, and a progressive
// one a bit per block for its first scan and a few bytes for each further scan (runs of
// empty blocks). They are what a hostile file looks like: a small file that declares a huge
// picture, or asks libjpeg to pass over it thousands of times.

#include <cstdint>
#include <vector>

namespace marivelle::pictures::testing {

// scans == 1: baseline; scans > 1: progressive, a DC scan followed by scans - 1 scans of
// the whole AC band. One greyscale component; decodes to 128, 128, 128.
std::vector<std::uint8_t> flatGreyJpeg(int width, int height, int scans);

}  // namespace marivelle::pictures::testing
