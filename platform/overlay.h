#pragma once
// What desktop mode needs of the display: an overlay, a picture the display shows over the
// desktop wherever the desktop shows the colour key, so that every window and icon stays
// on top of it. The program fills it in place once a frame and shows it over the primary
// screen.
//
// The objects come in the order they are made and must go in the reverse order: a device
// (its connection to the display), then its primary surface (the visible desktop) and the
// overlay. Any surface may lose its memory (the screen changed size, another program took
// the display over); it then says so until it is restored, and whatever it showed must be
// drawn again. Every call is made on the user-interface thread. platform/x11/ serves the X
// desktop, platform/memory/ the tests and the headless renderer.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/window_system.h"

namespace marivelle::platform {

constexpr std::uint32_t makeFourCC(char a, char b, char c, char d) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24;
}
// Packed YUV 4:2:2: U, Y0, V, Y1 and Y0, U, Y1, V.
inline constexpr std::uint32_t kFourCCUyvy = makeFourCC('U', 'Y', 'V', 'Y');
inline constexpr std::uint32_t kFourCCYuy2 = makeFourCC('Y', 'U', 'Y', '2');

// How a surface or the display lays out its pixels.
struct OverlayPixelFormat {
  enum class Kind { Unspecified, FourCC, Rgb };
  Kind kind = Kind::Unspecified;
  std::uint32_t fourCC = 0;  // FourCC only
  int bitsPerPixel = 0;
  // Rgb only; all zero in a request leaves the layout to the display.
  std::uint32_t redMask = 0, greenMask = 0, blueMask = 0;
  friend bool operator==(const OverlayPixelFormat&, const OverlayPixelFormat&) = default;
};

inline OverlayPixelFormat fourCCFormat(std::uint32_t code) {
  return {OverlayPixelFormat::Kind::FourCC, code, 16, 0, 0, 0};
}
inline OverlayPixelFormat rgbFormat(int bits, std::uint32_t red = 0, std::uint32_t green = 0,
                                    std::uint32_t blue = 0) {
  return {OverlayPixelFormat::Kind::Rgb, 0, bits, red, green, blue};
}

struct OverlayCaps {
  bool overlays = false;              // the display can show overlays at all
  bool destinationColourKey = false;  // ... keyed to a colour of the desktop
  bool fourCCOverlays = false;        // ... in FourCC (YUV) formats
};

// The memory of a locked surface as the lock describes it. A lock that failed leaves it as
// it is made: no memory, width and height 0.
struct OverlayLock {
  std::uint8_t* bits = nullptr;
  int pitch = 0;  // bytes from one row to the next
  int width = 0, height = 0;
  OverlayPixelFormat format;
};

class PrimarySurface {
 public:
  virtual ~PrimarySurface() = default;
  virtual bool isLost() const = 0;
  virtual bool restore() = 0;
};

class OverlaySurface {
 public:
  virtual ~OverlaySurface() = default;
  virtual bool isLost() const = 0;
  // Gives the surface its memory back (the same size and format); what it showed is gone.
  virtual bool restore() = 0;
  // Brings the back buffer of the surface's chain to the front; waits for it.
  virtual bool flip() = 0;
  // The whole front surface, to be written in place; false with `out` left as it was made
  // when it cannot be locked. Waits until the display has finished reading what it last
  // showed from it.
  virtual bool lock(OverlayLock* out) = 0;
  virtual void unlock() = 0;
  // Shows `source` of the overlay stretched over `destination` of the primary surface,
  // wherever that shows `colourKey`; also what was written since the last update.
  virtual bool update(const Rect& source, PrimarySurface& primary, const Rect& destination,
                      std::uint32_t colourKey) = 0;
  // The same update after only `written` of the overlay (in its pixels) was written since
  // the last one: a display that shows the overlay from its memory need take only those
  // parts again. By default the whole.
  virtual bool updateChanged(const Rect& source, PrimarySurface& primary, const Rect& destination,
                             std::uint32_t colourKey, std::span<const Rect> /*written*/) {
    return update(source, primary, destination, colourKey);
  }
  // Whether anything of the desktop the overlay shows on can be seen now: false while
  // windows cover all of it, or while the screen is blanked (the screen saver's, or the
  // monitor's power saving). Cheap enough to ask once a frame; it never waits for the
  // display, and until it knows it answers true.
  virtual bool seen() = 0;
};

// The connection to the display's overlay support: DirectDraw's object, in effect.
class OverlayDevice {
 public:
  virtual ~OverlayDevice() = default;
  // Normal, shared access to the display, for no window in particular.
  virtual bool setCooperativeLevel() = 0;
  virtual std::unique_ptr<PrimarySurface> createPrimarySurface() = 0;
  virtual std::optional<OverlayCaps> caps() = 0;
  // The display's own pixel format, or nothing when it cannot be read.
  virtual std::optional<OverlayPixelFormat> displayMode() = 0;
  // Whether the display lists the FourCC codes of its overlays; the codes are not needed.
  virtual bool fourCCCodes() = 0;
  // An overlay of this size and pixel format with one back buffer, or null when the display
  // cannot make one in that format.
  virtual std::unique_ptr<OverlaySurface> createOverlaySurface(
      int width, int height, const OverlayPixelFormat& format) = 0;
};

class OverlayDisplay {
 public:
  virtual ~OverlayDisplay() = default;
  // Null when this display cannot show an overlay behind the desktop's windows at all.
  virtual std::unique_ptr<OverlayDevice> createDevice() = 0;
};

}  // namespace marivelle::platform
