/*
 * Reads and changes what the X root window shows behind everything, either a plain colour or a
 * wallpaper pixmap. Questions about the wallpaper go through wallpaperInForce(), which compares
 * the pixmap named in the root's property with the pixels readBackground() takes from a
 * short-lived probe window. Changes end in showColour() or in the restoring half of
 * setWallpaper(), which set the background, clear the root so that it repaints, and tell the
 * observer. colour_ holds the colour to show when no wallpaper covers it, and painted_ the one
 * last shown from here. A wallpaper travels as text, so that it can be stored and later given back
 * to setWallpaper().
 */
#include "platform/x11/root_background.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace marivelle::platform::x11 {
namespace {

constexpr std::string_view kPrefix = "x11 root pixmap 0x";
// The probe window and the pixmap's corner are both read at this size, so they can be compared
// pixel by pixel.
constexpr int kProbeSide = 8;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The screen names its root visual by id only, so the visuals of each depth are searched for it.
// The result points into the connection's setup data and must not outlive the connection.
const xcb_visualtype_t* visualOf(const xcb_screen_t& screen) {
  for (auto depth = xcb_screen_allowed_depths_iterator(&screen); depth.rem > 0;
       xcb_depth_next(&depth))
    for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem > 0;
         xcb_visualtype_next(&visual))
      if (visual.data->visual_id == screen.root_visual) return visual.data;
  return nullptr;
}

// Scales an 8-bit component to the width of the mask and moves it into place. With mask 0xF800,
// five bits at shift 11, 200 becomes 200 >> 3 = 25 and then 25 << 11 = 0xC800. The mask's bits
// must be contiguous.
std::uint32_t channelTo(std::uint8_t component, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int bits = std::popcount(mask), shift = std::countr_zero(mask);
  const std::uint32_t v = bits >= 8 ? static_cast<std::uint32_t>(component) << (bits - 8)
                                    : static_cast<std::uint32_t>(component) >> (8 - bits);
  return (v << shift) & mask;
}

// The reverse of channelTo(). A ten-bit channel returns the component exactly (200 to 800 to 200),
// while a narrower one loses the low bits: through five bits, 255 comes back as 248.
std::uint8_t channelFrom(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int bits = std::popcount(mask), shift = std::countr_zero(mask);
  const std::uint32_t v = (pixel & mask) >> shift;
  return static_cast<std::uint8_t>(bits >= 8 ? v >> (bits - 8) : v << (8 - bits));
}

// Accepts text only if all of it is one number that fits 32 bits; ten digits are enough for
// 4294967295. "12a" fails because parsing stops before the end, though *out may already have been
// written.
bool number(std::string_view text, int base, std::uint32_t* out) {
  if (text.empty() || text.size() > 10) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out, base);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// Pixmap 0x1c00003 of 1920 by 1080 at depth 24 gives "x11 root pixmap 0x1c00003 1920x1080x24".
// parseWallpaperText() must stay able to read this form, since stored texts come back through it.
std::string wallpaperText(std::uint32_t pixmap, int width, int height, int depth) {
  char id[16];
  const auto end = std::to_chars(id, id + sizeof id, pixmap, 16).ptr;
  return std::string(kPrefix) + std::string(id, end) + " " + std::to_string(width) + "x" +
         std::to_string(height) + "x" + std::to_string(depth);
}

// Width, height and depth are written only on success, but *pixmap is written as soon as the id is
// read, so callers must not use it after false.
bool parseWallpaperText(std::string_view text, std::uint32_t* pixmap, int* width, int* height,
                        int* depth) {
  if (!text.starts_with(kPrefix)) return false;
  text.remove_prefix(kPrefix.size());
  const std::size_t space = text.find(' ');
  // Id 0 is X's None, so it cannot name a pixmap.
  if (space == std::string_view::npos || !number(text.substr(0, space), 16, pixmap) || *pixmap == 0)
    return false;
  std::string_view size = text.substr(space + 1);
  std::uint32_t parts[3];
  for (int i = 0; i < 3; ++i) {
    // For "1920x1080x24" the first two rounds cut at the x and leave "1080x24" and then "24". The
    // last round takes all that remains, so a fourth part such as "24x1" is refused by number().
    const std::size_t x = i < 2 ? size.find('x') : size.size();
    if (x == std::string_view::npos || !number(size.substr(0, x), 10, &parts[i])) return false;
    size = i < 2 ? size.substr(x + 1) : std::string_view();
  }
  // 32767 is the largest signed 16-bit value, the range of X coordinates; the limits also keep the
  // casts to int exact.
  if (parts[0] < 1 || parts[0] > 32767 || parts[1] < 1 || parts[1] > 32767 || parts[2] < 1 ||
      parts[2] > 32)
    return false;
  *width = static_cast<int>(parts[0]);
  *height = static_cast<int>(parts[1]);
  *depth = static_cast<int>(parts[2]);
  return true;
}

RootBackground::RootBackground(OwnConnection& connection) : connection_(connection) {
  connection_.link()->use([&](xcb_connection_t* c) {
    // An array and not a pointer, so that sizeof gives the name's length; the one subtracted is
    // the terminating zero, which does not belong to the atom's name.
    constexpr char kName[] = "_XROOTPMAP_ID";
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr));
    // If this stays 0, the server answers the property request with an error, and wallpaper()
    // reports Unreadable.
    if (atom) rootPixmapAtom_ = atom->atom;
  });
}

namespace {

// Pixels of a ZPixmap image of 32 bits a pixel.
std::vector<std::uint32_t> pixelsOf(xcb_connection_t* c, const xcb_get_image_reply_t* image,
                                    int width, int height) {
  std::vector<std::uint32_t> out;
  // Rows of 32-bit pixels have no padding, so one copy takes the whole image. An image at 16 bits
  // a pixel has 128 bytes for 8 by 8 where 256 are needed; it gives an empty vector, which callers
  // treat as unreadable.
  if (image == nullptr || xcb_get_image_data_length(image) < 4 * width * height) return out;
  out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::memcpy(out.data(), xcb_get_image_data(image), 4 * out.size());
  if (xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST)
    for (std::uint32_t& p : out) p = __builtin_bswap32(p);
  return out;
}

}  // namespace

// The two levels of optional mean different things: an empty outer one says the server gave no
// answer, an empty inner one says no wallpaper is in force. Callers must test the outer one first.
std::optional<std::optional<RootBackground::Pixmap>> RootBackground::wallpaperInForce() {
  std::optional<std::optional<Pixmap>> out;
  const xcb_window_t root = connection_.screen().root;
  std::optional<Pixmap> named;
  const bool asked = connection_.link()->use([&](xcb_connection_t* c) {
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, rootPixmapAtom_, XCB_ATOM_PIXMAP, 0, 1), &error));
    std::free(error);
    if (!property) return;
    // The server has answered, so each return from here on means "no wallpaper" and no longer
    // "unknown".
    out.emplace();
    // A property that does not exist comes back with format 0 and ends here too.
    if (property->format != 32 || xcb_get_property_value_length(property.get()) != 4) return;
    std::uint32_t id = 0;
    std::memcpy(&id, xcb_get_property_value(property.get()), 4);
    if (id == 0) return;
    // Named, but gone (its setter's resources were freed): no wallpaper is shown.
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), &error));
    std::free(error);
    // A pixmap of another screen or another depth cannot be this root's background.
    if (!geometry || geometry->root != root || geometry->depth != connection_.screen().root_depth)
      return;
    named = Pixmap{id, geometry->width, geometry->height, geometry->depth};
  });
  if (!asked || !out || !named) return out;
  // The background tiles the pixmap from the root's corner: its corner must be the pixmap's.
  const std::vector<std::uint32_t> shown = readBackground();
  std::vector<std::uint32_t> pixmap;
  // Asking for an image beyond a pixmap's edge is an error, so a pixmap smaller than the probe is
  // read only as far as it goes.
  const int w = std::min(named->width, kProbeSide), h = std::min(named->height, kProbeSide);
  connection_.link()->use([&](xcb_connection_t* c) {
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, named->id, 0, 0, static_cast<std::uint16_t>(w),
                      static_cast<std::uint16_t>(h), 0xFFFFFFFFu),
        &error));
    std::free(error);
    pixmap = pixelsOf(c, image.get(), w, h);
  });
  // Without both sets of pixels nothing shows that the pixmap is on the screen, so the answer
  // stays "none in force".
  if (shown.empty() || pixmap.empty()) return out;
  // The modulo repeats a small pixmap as the server tiles it. With one of 4 by 4, probe pixel (5,
  // 6) at index 53 is compared with pixmap pixel (1, 2) at index 9. The mask leaves out the top
  // byte, which carries no colour at depth 24.
  for (int y = 0; y < kProbeSide; ++y)
    for (int x = 0; x < kProbeSide; ++x)
      if ((shown[y * kProbeSide + x] & 0xFFFFFFu) != (pixmap[(y % h) * w + x % w] & 0xFFFFFFu))
        return out;
  *out = named;
  return out;
}

WallpaperSetting RootBackground::wallpaper() {
  const std::optional<std::optional<Pixmap>> named = wallpaperInForce();
  // Only a missing answer is Unreadable. No wallpaper is a successful reading with an empty text,
  // which setWallpaper() in turn takes as the request to remove one.
  if (!named) return {WallpaperSetting::State::Unreadable, {}};
  if (!*named) return {WallpaperSetting::State::Read, {}};
  const Pixmap& p = **named;
  return {WallpaperSetting::State::Read, wallpaperText(p.id, p.width, p.height, p.depth)};
}

bool RootBackground::setWallpaper(std::string_view text) {
  const xcb_screen_t& screen = connection_.screen();
  if (text.empty()) {
    // The colour is known before the wallpaper goes, so it is the one that shows.
    const std::optional<DesktopColour> colour = colour_ ? colour_ : readColour();
    // Nothing is flushed here: the flush in showColour() sends the deletion and the new background
    // in that order.
    connection_.link()->use(
        [&](xcb_connection_t* c) { xcb_delete_property(c, screen.root, rootPixmapAtom_); });
    showColour(colour.value_or(DesktopColour{}));
    return true;
  }
  std::uint32_t id = 0;
  int width = 0, height = 0, depth = 0;
  if (!parseWallpaperText(text, &id, &width, &height, &depth)) return false;
  bool restored = false;
  connection_.link()->use([&](xcb_connection_t* c) {
    // Only the very pixmap that was taken away: same size, the root's depth, still there.
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), &error));
    std::free(error);
    if (!geometry || geometry->root != screen.root || geometry->width != width ||
        geometry->height != height || geometry->depth != depth || depth != screen.root_depth)
      return;
    // The checked request waits for the server's verdict, so the property is written only after
    // the background was really set. Otherwise programs that paint from the property could show a
    // wallpaper the root does not have.
    Reply<xcb_generic_error_t> failed(xcb_request_check(
        c, xcb_change_window_attributes_checked(c, screen.root, XCB_CW_BACK_PIXMAP, &id)));
    if (failed) return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen.root, rootPixmapAtom_, XCB_ATOM_PIXMAP, 32,
                        1, &id);
    // A new background does not repaint the window by itself. Width and height 0 stand for the
    // rest of the window, here all of it.
    xcb_clear_area(c, 0, screen.root, 0, 0, 0, 0);
    xcb_flush(c);
    restored = true;
  });
  // Called after use() has returned, and only when the wallpaper was really put back.
  if (restored && observer_) observer_(std::nullopt);
  return restored;
}

DesktopColour RootBackground::backgroundColour() {
  // Read afresh, since desktop mode may be entered more than once a run and the user may
  // change the colour in between; but while the background shows the colour this program
  // painted, the one it replaced is the one known.
  const std::optional<DesktopColour> now = readColour();
  // A failed reading leaves the colour known before; if there is none, a default DesktopColour is
  // returned.
  if (now && (!painted_ || *now != *painted_)) colour_ = now;
  return colour_.value_or(DesktopColour{});
}

void RootBackground::setBackgroundColour(DesktopColour colour) {
  // Kept before the wallpaper is looked at, so that setWallpaper() with an empty text finds it
  // when the wallpaper goes.
  colour_ = colour;
  const std::optional<std::optional<Pixmap>> named = wallpaperInForce();
  // If the question itself failed, the colour is painted all the same.
  if (named && *named) return;  // the wallpaper covers it
  showColour(colour);
}

void RootBackground::showColour(DesktopColour colour) {
  const xcb_screen_t& screen = connection_.screen();
  const xcb_visualtype_t* visual = visualOf(screen);
  // The masks do not overlap, so the parts can be joined with OR: with masks 0xFF0000, 0xFF00 and
  // 0xFF, the colour 255, 128, 0 gives 0xFF8000.
  const std::uint32_t pixel = visual == nullptr ? 0
                                                : channelTo(colour.red, visual->red_mask) |
                                                      channelTo(colour.green, visual->green_mask) |
                                                      channelTo(colour.blue, visual->blue_mask);
  connection_.link()->use([&](xcb_connection_t* c) {
    // A background pixel replaces any background pixmap, so this also takes a wallpaper off the
    // root.
    xcb_change_window_attributes(c, screen.root, XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(c, 0, screen.root, 0, 0, 0, 0);
    xcb_flush(c);
  });
  painted_ = colour;
  if (observer_) observer_(colour);
}

std::vector<std::uint32_t> RootBackground::readBackground() {
  const xcb_screen_t& screen = connection_.screen();
  std::vector<std::uint32_t> out;
  connection_.link()->use([&](xcb_connection_t* c) {
    // A window that shows its parent's background, on top of everything for the moment of the
    // reading: what the background is there, whatever covers the root.
    const xcb_window_t probe = xcb_generate_id(c);
    // The values must stand in the order of their mask bits, background pixmap before
    // override-redirect. Override-redirect keeps a window manager from intercepting the map
    // request, so the window appears at once and at the place asked for.
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, 1};
    // At the root's corner, so that the pixels line up with the first tile of a wallpaper. The
    // depth is copied from the parent, as a parent-relative background requires.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen.root, 0, 0, kProbeSide, kProbeSide, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    // An image can be read only from a viewable window. The server handles one connection's
    // requests in order, so the probe is mapped and painted before the image is taken.
    xcb_map_window(c, probe);
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, probe, 0, 0, kProbeSide,
                                          kProbeSide, 0xFFFFFFFFu),
                            &error));
    std::free(error);
    // Destroyed whether or not the image came, so that a failed reading leaves no window on top of
    // the desktop.
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    out = pixelsOf(c, image.get(), kProbeSide, kProbeSide);
  });
  return out;
}

// Takes the corner pixel as the colour: with 8-bit masks, 0x336699 gives 0x33, 0x66 and 0x99.
// While a wallpaper shows, this is the wallpaper's corner pixel and not the colour beneath it.
std::optional<DesktopColour> RootBackground::readColour() {
  const xcb_visualtype_t* visual = visualOf(connection_.screen());
  const std::vector<std::uint32_t> background = readBackground();
  if (visual == nullptr || background.empty()) return std::nullopt;
  const std::uint32_t pixel = background.front();
  return DesktopColour{channelFrom(pixel, visual->red_mask), channelFrom(pixel, visual->green_mask),
                       channelFrom(pixel, visual->blue_mask)};
}

}  // namespace marivelle::platform::x11
