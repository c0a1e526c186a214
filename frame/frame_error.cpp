/*
 * Turns a failure status into a text for the user in two steps: the status is mapped to a string
 * id, and the id to an entry of a constant table. errorTextFor joins both steps and copies the
 * result into the caller's buffer. The table is indexed by distance from the first id, so its
 * entries must stay in id order. No state is kept between calls.
 */
#include "frame/frame_error.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace marivelle::frame {
namespace {

// The texts speak of what a user of this system can check or install: the display, its
// colour depth, Qt's platform plugins.
constexpr std::array<std::string_view, kLastErrorString - kFirstErrorString + 1> kStrings = {
    "There was an unspecified problem with this screen saver.",
    "The drawing layer could not be initialized.  Please check that the display is running, "
    "and install Qt's platform plugins (the package qt6-qpa-plugins; qt6-wayland for Wayland).",
    "Could not initialize the screen saver.",
    "Could not create the drawing device of the window.",
    "Could not find any screen to draw on.  Please check that the display shows a screen with "
    "a color depth of 24 or 32 bits.",
    "No screen was found that can show the program's window.",
    "This screen saver requires functionality that the drawing layer does not offer on this "
    "screen.",
    "This screen saver requires functionality that the drawing layer does not offer on this "
    "screen with its current settings.  Please set the X screen's color depth to 24 bits.",
    "Could not load required media.",
    "Could not set up the drawing again after the screen changed.",
    "Not enough memory.",
    "Not enough memory for the images of the screen.",
    "No preview available",
};

}  // namespace

int errorStringId(Status code) {
  // Status is signed while the enumerators are unsigned with the top bit set; casting both sides
  // to the same unsigned type makes the values comparable as case labels.
  switch (static_cast<std::uint32_t>(code)) {
    case static_cast<std::uint32_t>(FrameError::NoDirect3D):
      return 2101;
    case static_cast<std::uint32_t>(FrameError::NoCompatibleDevice):
      return 2104;
    case static_cast<std::uint32_t>(FrameError::NoHardwareDevice):
      return 2105;
    case static_cast<std::uint32_t>(FrameError::CreateDeviceFailed):
      return 2103;
    case static_cast<std::uint32_t>(FrameError::NoPreview):
      return 2112;
    case static_cast<std::uint32_t>(gfx::kOutOfMemory):
      return 2110;
    case static_cast<std::uint32_t>(gfx::kOutOfVideoMemory):
      return 2111;
    default:
      return 2100;  // E_FAIL, DeviceResourcesFailed and everything unknown
  }
}

std::string_view errorString(int id) {
  if (id < kFirstErrorString || id > kLastErrorString) return {};
  // The entry's place is its distance from the first id: 2105 gives index 5, the sixth text.
  return kStrings[static_cast<std::size_t>(id - kFirstErrorString)];
}

bool errorTextFor(Status code, char* buffer, std::size_t capacity) {
  const int id = errorStringId(code);
  if (buffer != nullptr && capacity > 0) {
    const std::string_view text = errorString(id);
    // One byte is kept for the terminating zero. With a capacity of 10, the text of 2105 is cut to
    // the 9 bytes "No screen" and the zero goes to buffer[9].
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  // The answer depends on the id alone, so it is valid also when no buffer was given or the text
  // was cut.
  return id != kFirstErrorString;
}

}  // namespace marivelle::frame
