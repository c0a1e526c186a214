#pragma once
// Scripted adapter lists for the device-list and device-choice rules. An AdapterScript says
// in a few fields what a card offers; the named builders are the cases those rules care
// about. The descriptions are plain records, so a test may change any answer afterwards.

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/direct3d.h"

namespace marivelle::gfx {

enum class VertexProcessingCaps {
  Software,      // no hardware transform and lighting
  Hardware,      // transform and lighting, no pure device
  HardwarePure,  // transform and lighting and a pure device
};

struct AdapterScript {
  std::string description = "Scripted adapter";
  DisplayMode desktop{1024, 768, 60, Format::X8R8G8B8};
  std::vector<DisplayMode> modes{};  // empty: standardModes(desktop)
  std::uintptr_t monitor = 0x1001;
  bool hal = true;
  bool sw = false;  // a registered software device, always with software vertex processing
  VertexProcessingCaps halVertexProcessing = VertexProcessingCaps::HardwarePure;
  bool canRenderWindowed = true;
  std::vector<Format> fullScreenFormats = {Format::X8R8G8B8, Format::R5G6B5};
  std::vector<Format> windowedBackBufferFormats = {Format::X8R8G8B8, Format::A8R8G8B8};
  std::vector<Format> depthFormats = {Format::D16, Format::D24S8};
  int maxTextureSide = 2048;
};

DeviceCaps scriptedCaps(DeviceType type, VertexProcessingCaps processing, bool canRenderWindowed,
                        int maxTextureSide);

// 640x480, 800x600, 1024x768 and 1280x1024 at 60 and 75 Hz in X8R8G8B8 and R5G6B5, then
// the desktop mode if it is not among them.
std::vector<DisplayMode> standardModes(const DisplayMode& desktop);

AdapterDescription scriptedAdapter(const AdapterScript& script);

// One HAL adapter at 1024x768 X8R8G8B8 with D16 and D24S8, hardware transform and lighting
// and a pure device.
AdapterDescription halAdapter(std::uintptr_t monitor = 0x1001);
// The same card without hardware transform and lighting.
AdapterDescription adapterWithoutHardwareTnL(std::uintptr_t monitor = 0x1001);
// Transform and lighting, but no pure device.
AdapterDescription adapterWithoutPureDevice(std::uintptr_t monitor = 0x1001);
// No HAL at all; only a registered software device.
AdapterDescription softwareOnlyAdapter(std::uintptr_t monitor = 0x1001);
// A HAL with only the given depth formats (say D24X8 and D32).
AdapterDescription adapterWithDepthFormats(std::vector<Format> depthFormats, std::uintptr_t monitor = 0x1001);
// Modes below 640x400 (320x200, 512x384, 640x350, 639x480, 640x399) beside 640x400,
// 800x600 and 1024x768, each at 60, 72 and 85 Hz, in no particular order.
AdapterDescription adapterWithOddModes(std::uintptr_t monitor = 0x1001);
// The card can render windowed, but its full-screen check rejects the X8R8G8B8 desktop.
AdapterDescription adapterRejectingDesktopFormat(std::uintptr_t monitor = 0x1001);
// A HAL whose windowed check takes only the given back-buffer formats on its X8R8G8B8
// desktop (say A8R8G8B8 alone, so the desktop format itself is refused).
AdapterDescription adapterWithWindowedFormats(std::vector<Format> windowedBackBufferFormats,
                                              std::uintptr_t monitor = 0x1001);

}  // namespace marivelle::gfx
