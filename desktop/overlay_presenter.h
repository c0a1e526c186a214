#pragma once
// The overlay of desktop mode: made once at start-up (unless in a preview) and kept for the
// whole run in both display modes, filled from the finished output image once a frame in
// desktop mode and shown over every screen wherever the desktop shows the colour key.
// Surfaces that lose their memory are restored at the next fill, which then shows the
// previous content for one frame. One per process; everything runs on the user-interface
// thread.
//
// The output image is an image surface in system memory (a view of the back buffer): the
// fill locks it and converts straight from it into the locked overlay, so a frame costs one
// conversion pass and no copy.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "desktop/overlay_format.h"
#include "gfx/surface.h"
#include "platform/overlay.h"
#include "platform/window_system.h"

namespace marivelle::desktop {

// The key colour in force for a run, as the user chose it: red, green, blue.
struct KeyColour {
  std::uint8_t red = 1, green = 1, blue = 1;
  friend bool operator==(const KeyColour&, const KeyColour&) = default;
};

inline constexpr std::string_view kFourCCFailedText =
    "failed to create overlay (GetFourCCCodes failed).";
inline constexpr std::string_view kNoFourCCText = "failed to create overlay (no four-cc codes!).";
inline constexpr std::string_view kOverlayErrorCaption = "ERROR";

class OverlayPresenter {
 public:
  // Without a display (null) no overlay can ever be made.
  OverlayPresenter(platform::WindowSystem& windows, platform::OverlayDisplay* display)
      : windows_(windows), display_(display) {}
  ~OverlayPresenter() { release(); }
  OverlayPresenter(const OverlayPresenter&) = delete;
  OverlayPresenter& operator=(const OverlayPresenter&) = delete;

  // The whole set-up, for an overlay of the saver window's size; false when no overlay can
  // be had. The display's colour depth is checked before, by the caller.
  bool initDesktopOverlay(int screenWidth, int screenHeight, const KeyColour& key);
  bool queryOverlayCaps();
  bool createOverlay(const KeyColour& key);
  // The attempts of every pixel format in order; sets overlayFormat.
  bool createOverlaySurface();
  // The frame's step: restores a lost surface and ends there, or converts `outputImage` into
  // the overlay and shows it. True when the overlay was shown anew.
  bool fillOverlay(gfx::Surface& outputImage);
  // The same for an image that changed only inside `changed` since the last fill: only those
  // parts are converted and shown anew. A fill that cannot rely on what the overlay holds
  // (none since the overlay was made or restored) converts the whole.
  bool fillOverlay(gfx::Surface& outputImage, std::span<const gfx::PixelRect> changed);
  bool showOverlay();
  // The screens changed: the overlay is shown where they all are now.
  void followScreens() { destination = windows_.screenArea(); }
  // Whether a surface has lost its memory: the next fill must run, also while paused.
  bool surfaceLost() const;
  // Whether anything of the desktop the overlay shows on can be seen; true without one.
  bool desktopSeen();
  // The overlay, then the primary surface, then the device; from then on nothing is shown.
  void release();
  bool created() const { return overlaySurface_ != nullptr; }

  platform::OverlayCaps overlayCaps;
  OverlayFormat overlayFormat = OverlayFormat::None;
  int overlayWidth = 0, overlayHeight = 0;
  // Where the overlay is shown: the rectangle around every screen, which the output image
  // covers, as the saver window does in window mode.
  platform::Rect destination;
  std::uint32_t colourKey = 0;
  // Filled since the last switch into desktop mode, which clears it.
  bool overlayFilled = false;

 private:
  // An output image of another size than the overlay (the screen changed while in window
  // mode): the overlay is made anew at the image's size, once per size.
  void followImageSize(int width, int height);

  platform::WindowSystem& windows_;
  platform::OverlayDisplay* display_;
  std::unique_ptr<platform::OverlayDevice> device_;
  std::unique_ptr<platform::PrimarySurface> primarySurface_;
  std::unique_ptr<platform::OverlaySurface> overlaySurface_;
  bool fill(gfx::Surface& outputImage, const std::span<const gfx::PixelRect>* changed);
  bool showChangedParts();

  platform::OverlayPixelFormat createdWith_;
  // The overlay holds the conversion of the image as last filled.
  bool holdsLastFill_ = false;
  std::vector<platform::Rect> written_;
  int refusedWidth_ = 0, refusedHeight_ = 0;
};

// The colour key for `key` in the display's pixel format: each component's top bits in its
// mask's place, or red | green << 8 | blue << 16 when the format has no usable masks.
std::uint32_t colourKeyFor(const KeyColour& key,
                           const std::optional<platform::OverlayPixelFormat>& display);

}  // namespace marivelle::desktop
