#pragma once
// 8-bit RGBA PNG files in memory. Nothing in them depends on when or where they were made,
// so the same pixels always give the same bytes.

#include <cstdint>
#include <optional>
#include <vector>

namespace marivelle::tools {

// rgba holds width * height R, G, B, A bytes. Nothing when libpng fails.
std::optional<std::vector<std::uint8_t>> encodeRgbaPng(const std::vector<std::uint8_t>& rgba,
                                                       int width, int height);

}  // namespace marivelle::tools
