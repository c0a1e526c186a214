#pragma once
// Whether a window takes the device's frames byte for byte: rows of blue, green, red and an
// unused byte go into a window of a 24-bit TrueColor visual with exactly those masks, drawn
// 32 bits a pixel in the host's byte order, without any conversion. The unused byte is
// then padding the server ignores.

#include <cstdint>
#include <optional>

#include <xcb/xcb.h>

namespace marivelle::platform::x11 {

// The window's depth (24) when it takes such frames; nothing for another visual, another
// pixel layout or byte order, or a window that does not exist. One round trip.
std::optional<std::uint8_t> bgrxDepthOf(xcb_connection_t* connection, xcb_window_t window);

}  // namespace marivelle::platform::x11
