#pragma once
// The two pictures built into the program, shown when the chosen folder holds none: 109,
// a tiled pool floor (780 x 520), shown first, and 110, sunlit pebbles on sand
// (780 x 585). Both are baseline JPEG files with three components, painted at build time
// by tools/make_builtin_pictures.

#include <cstdint>
#include <span>

namespace marivelle::pictures {

inline constexpr int kFirstBuiltInPicture = 109;
inline constexpr int kSecondBuiltInPicture = 110;

// The bytes of the JPEG file; empty for any other id.
std::span<const std::uint8_t> builtInPicture(int resourceId);

}  // namespace marivelle::pictures
