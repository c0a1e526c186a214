#include "frame/frame_error.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace marivelle::frame {
namespace {

constexpr std::array<std::string_view, kLastErrorString - kFirstErrorString + 1> kStrings = {
    "There was an unspecified problem with this screen saver.",
    "Direct3D 8.0 could not be initialized.  Please install the latest version of DirectX.",
    "Could not initialize the screen saver.",
    "Could not create the Direct3D device.",
    "Could not find any compatible Direct3D devices.",
    "No hardware-accelerated Direct3D devices were found.",
    "This screen saver requires functionality that is not available on your Direct3D hardware "
    "accelerator.",
    "This screen saver requires functionality that is not available on your Direct3D hardware "
    "accelerator with the current desktop display settings.",
    "Could not load required media.",
    "Could not reset the Direct3D device.",
    "Not enough memory.",
    "Not enough video memory.",
    "No preview available",
};

}  // namespace

int errorStringId(Status code) {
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
  return kStrings[static_cast<std::size_t>(id - kFirstErrorString)];
}

bool errorTextFor(Status code, char* buffer, std::size_t capacity) {
  const int id = errorStringId(code);
  if (buffer != nullptr && capacity > 0) {
    const std::string_view text = errorString(id);
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return id != kFirstErrorString;
}

}  // namespace marivelle::frame
