#pragma once
// Which of the overlay's creation attempts succeeded: the value the conversion receives.

#include <cstdint>

namespace marivelle::desktop {

enum class OverlayFormat : std::uint32_t {
  Rgb = 0,          // one of the RGB attempts
  Uyvy = 1,         // packed YUV 4:2:2, U, Y0, V, Y1
  Yuy2 = 2,         // packed YUV 4:2:2, Y0, U, Y1, V
  Unspecified = 3,  // the attempt that named no pixel format
  None = 4,         // no attempt succeeded
};

}  // namespace marivelle::desktop
