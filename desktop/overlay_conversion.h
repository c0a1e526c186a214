#pragma once
// The conversion of the finished output image into the locked overlay, one pass, in place:
// packed YUV 4:2:2 for a YUV overlay (kernels/overlay_kernels.h has the arithmetic), the
// image's own pixels in the overlay's layout for an RGB one. The format the overlay was made
// in decides: UYVY is written for Uyvy and YUY2 for Yuy2; an RGB overlay gets RGB in the
// layout its lock describes; an overlay made without a pixel format gets what its lock says
// it holds, and the YUY2 order when it says nothing.

#include <span>

#include "desktop/overlay_format.h"
#include "gfx/gfx_types.h"
#include "gfx/surface.h"
#include "platform/overlay.h"

namespace marivelle::desktop {

// The source: the image's size and format, and its lock (row pitch, first pixel). False,
// with nothing written, when the sizes differ, when the overlay's rows cannot hold a row of
// its format, or when either side is not something this conversion writes or reads; true
// after a complete pass. The bytes of an overlay row past the pixels are never written.
bool convertToOverlay(const gfx::SurfaceDesc& sourceDescription, const gfx::LockedRect& sourceLock,
                      const platform::OverlayLock& overlay, OverlayFormat format);

// The same conversion of the image's `parts` only (clipped to the image): every byte it
// writes is the byte the whole conversion writes there, so an overlay that held the whole
// conversion of the image before holds that of the new image after, when the image changed
// only inside the parts. A part is widened to whole pairs of pixels for a YUV overlay. False,
// with nothing written, where the whole conversion would be.
bool convertPartsToOverlay(const gfx::SurfaceDesc& sourceDescription,
                           const gfx::LockedRect& sourceLock, const platform::OverlayLock& overlay,
                           OverlayFormat format, std::span<const gfx::PixelRect> parts);

}  // namespace marivelle::desktop
