#pragma once
// Baseline JPEG files with three components (YCbCr, 2x2 chroma subsampling), as the
// built-in pictures are.

#include <cstdint>
#include <optional>
#include <vector>

namespace marivelle::tools {

// rgb holds width * height R, G, B bytes. Nothing when libjpeg fails.
std::optional<std::vector<std::uint8_t>> encodeBaselineJpeg(const std::vector<std::uint8_t>& rgb,
                                                            int width, int height, int quality);

}  // namespace marivelle::tools
