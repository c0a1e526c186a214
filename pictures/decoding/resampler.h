#pragma once
// Stretches a decoded picture to exactly the screen's size, in both directions
// independently (the aspect ratio is not kept: the picture fills the screen).
//
// The filter is a separable triangle (tent). Shrinking by a factor s, each target pixel
// weighs the source pixels within s source pixels of its centre by 1 - distance / s, so
// the tents of neighbouring target pixels overlap and every source pixel reaches at least
// one of them with at least half the peak weight: no source pixel is skipped, however
// large the reduction. Enlarging, the tent has a radius of one source pixel, which is
// linear interpolation. A target pixel i has its centre at (i + 0.5) * s - 0.5 in source
// pixels; beyond the picture's edges the edge pixels repeat.
//
// Arithmetic is integer, so every machine gives the same bytes: the weights of each
// target pixel are whole numbers summing to exactly 2^14 (the rounding remainder goes to
// the weights that lost the largest fractions); the vertical pass rounds half up to 7
// fractional bits and the horizontal pass rounds half up to the final byte. Because the weights sum
// exactly, a constant picture stays exactly constant. A source already of the target size
// is copied unchanged. The fourth byte of every target pixel is set to 0xFF; the row tail
// beyond width * 4 bytes is not touched.
//
// Cost: the source is read once per overlapping tent (about twice when shrinking), with
// one source-wide row of intermediate values and no buffer of the image's size; the two
// passes are kernels of kernels/resample_kernels.h.

#include <cstdint>

#include "pictures/decoded_image.h"

namespace marivelle::pictures {

// false, and nothing written, when the source holds no picture or the target is not at
// least 1 x 1 with a pitch of at least width * 4.
bool resamplePicture(const DecodedImage& source, int width, int height, int pitch,
                     std::uint8_t* target);

}  // namespace marivelle::pictures
