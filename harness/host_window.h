#pragma once
// What the host_window program shows: one plain window, the foreign window a preview is
// drawn into or a window that covers the desktop.

#include <cstdint>

namespace marivelle::harness {

// The window's one colour, 0xRRGGBB.
inline constexpr std::uint32_t kHostWindowColour = 0x123456;

}  // namespace marivelle::harness
