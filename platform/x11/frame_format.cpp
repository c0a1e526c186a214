/*
 * Tells whether a window takes 32-bit pixels, with blue in the low byte of a host-order value,
 * exactly as they lie in memory. The window's visual and depth are asked of the server; byte
 * order, pixmap formats and visuals then come from the setup data the connection already holds. A
 * failed request or test gives nothing.
 */
#include "platform/x11/frame_format.h"

#include <bit>
#include <cstdlib>
#include <memory>

namespace marivelle::platform::x11 {
namespace {

constexpr std::uint8_t kDepth = 24;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The result points into the setup data, which the connection owns; depthOut is written only when
// the visual is found.
const xcb_visualtype_t* findVisual(const xcb_setup_t* setup, xcb_visualid_t id, std::uint8_t* depthOut) {
  for (auto screen = xcb_setup_roots_iterator(setup); screen.rem > 0; xcb_screen_next(&screen))
    for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem > 0; xcb_depth_next(&depth))
      for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem > 0; xcb_visualtype_next(&visual))
        if (visual.data->visual_id == id) {
          *depthOut = depth.data->depth;
          return visual.data;
        }
  return nullptr;
}

// Depth counts meaningful bits, not storage: a server may pack depth 24 into three bytes, and
// four-byte pixels would not fit.
bool drawsFourBytesAPixel(const xcb_setup_t* setup, std::uint8_t depth) {
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f))
    // The server starts rows on its scanline boundary (at most 32 bits): frame pitches,
    // multiples of 64 bytes, fall on it.
    if (f.data->depth == depth) return f.data->bits_per_pixel == 32;
  return false;
}

}  // namespace

std::optional<std::uint8_t> bgrxDepthOf(xcb_connection_t* connection, xcb_window_t window) {
  // Both requests go out before either reply is awaited, so they share one round trip.
  const auto attributesCookie = xcb_get_window_attributes(connection, window);
  const auto geometryCookie = xcb_get_geometry(connection, window);
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(connection, attributesCookie, &error));
  std::free(error);
  error = nullptr;
  Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection, geometryCookie, &error));
  std::free(error);
  if (!attributes || !geometry || geometry->depth != kDepth) return std::nullopt;

  const xcb_setup_t* setup = xcb_get_setup(connection);
  const std::uint8_t hostOrder =
      std::endian::native == std::endian::little ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
  // With the orders differing, red 0x00FF0000 from a little-endian host (bytes 00 00 FF 00) would
  // be read as 0x0000FF00, green.
  if (setup->image_byte_order != hostOrder || !drawsFourBytesAPixel(setup, kDepth)) return std::nullopt;

  std::uint8_t visualDepth = 0;
  const xcb_visualtype_t* visual = findVisual(setup, attributes->visual, &visualDepth);
  if (visual == nullptr || visualDepth != kDepth) return std::nullopt;
  // DirectColor goes through a colour map that need not be the identity.
  if (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR) return std::nullopt;
  if (visual->red_mask != 0xFF0000u || visual->green_mask != 0x00FF00u || visual->blue_mask != 0x0000FFu)
    return std::nullopt;
  return kDepth;
}

}  // namespace marivelle::platform::x11
