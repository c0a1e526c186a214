#pragma once
// PNG files of one-bit black, written chunk by chunk with zlib: deflate packs the rows of
// zeros about a thousand to one, so a file of tens of kilobytes declares a picture of
// hundreds of megapixels, plain or interlaced.

#include <cstdint>
#include <vector>

namespace marivelle::pictures::testing {

std::vector<std::uint8_t> blackPng(int width, int height, bool interlaced);

}  // namespace marivelle::pictures::testing
