/*
 * Turns a short script into a full adapter description for the device rules to work on. The
 * central builder copies the script's identity, modes and monitor, then appends a device entry for
 * each enabled type, with capability bits worked out from the vertex-processing level. The named
 * builders override a few script fields, leave the others at the AdapterScript defaults, and pass
 * through that same path. Nothing is shared between calls, so changing one returned description
 * leaves others alone.
 */
#include "gfx/scripted_adapters.h"

#include <algorithm>

#include "gfx/software_adapter.h"

namespace marivelle::gfx {

// Capability bits accumulate with the processing level: HardwarePure sets both the
// transform-and-light bit and the pure-device bit, Hardware the first alone, Software neither. The
// rasterization bit depends on the type instead, so a Hal device with Software processing still
// has it.
DeviceCaps scriptedCaps(DeviceType type, VertexProcessingCaps processing, bool canRenderWindowed,
                        int maxTextureSide) {
  DeviceCaps caps;
  caps.deviceType = type;
  caps.caps2 = canRenderWindowed ? kCaps2CanRenderWindowed : 0;
  caps.devCaps = kDevCapsExecuteSystemMemory | kDevCapsTlVertexSystemMemory | kDevCapsDrawPrimTlVertex;
  if (type == DeviceType::Hal) caps.devCaps |= kDevCapsHwRasterization;
  if (processing != VertexProcessingCaps::Software) caps.devCaps |= kDevCapsHwTransformAndLight;
  if (processing == VertexProcessingCaps::HardwarePure) caps.devCaps |= kDevCapsPureDevice;
  caps.maxTextureWidth = maxTextureSide;
  caps.maxTextureHeight = maxTextureSide;
  caps.maxTextureBlendStages = 8;
  caps.maxSimultaneousTextures = 2;
  caps.maxPrimitiveCount = 0xFFFFF;
  caps.maxStreams = 16;
  return caps;
}

std::vector<DisplayMode> standardModes(const DisplayMode& desktop) {
  std::vector<DisplayMode> modes;
  // Format varies slowest and refresh rate fastest: 2 formats x 4 sizes x 2 rates give 16 modes,
  // starting with 640x480 at 60 and then 75 Hz in X8R8G8B8.
  for (Format format : {Format::X8R8G8B8, Format::R5G6B5})
    for (auto [w, h] : {std::pair{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}})
      for (int hz : {60, 75}) modes.push_back({w, h, hz, format});
  // The default 1024x768, 60 Hz, X8R8G8B8 desktop is already listed, so the count stays 16; a
  // 1920x1080 desktop becomes entry 17.
  if (std::find(modes.begin(), modes.end(), desktop) == modes.end()) modes.push_back(desktop);
  return modes;
}

AdapterDescription scriptedAdapter(const AdapterScript& script) {
  AdapterDescription a;
  a.identifier.driver = "scripted.drv";
  a.identifier.description = script.description;
  a.identifier.vendorId = 0x1234;
  a.identifier.deviceId = 0x5678;
  // Only the description feeds the GUID, so the same builder called for two monitors gives both
  // adapters one GUID.
  a.identifier.deviceIdentifier = guidFromString("scripted adapter\n" + script.description);
  a.desktopMode = script.desktop;
  // A non-empty list is taken as it stands; the desktop mode is not added to it.
  a.modes = script.modes.empty() ? standardModes(script.desktop) : script.modes;
  a.monitor = script.monitor;

  const auto device = [&](DeviceType type, VertexProcessingCaps processing) {
    DeviceTypeDescription d;
    d.type = type;
    d.caps = scriptedCaps(type, processing, script.canRenderWindowed, script.maxTextureSide);
    d.fullScreenFormats = script.fullScreenFormats;
    d.windowedBackBufferFormats = script.windowedBackBufferFormats;
    d.depthStencilFormats = script.depthFormats;
    d.textureFormats = {Format::A4R4G4B4, Format::A8R8G8B8, Format::X8R8G8B8, Format::R5G6B5};
    return d;
  };
  // Hal goes in before Sw when both are enabled; with neither, the device list stays empty.
  if (script.hal) a.deviceTypes.push_back(device(DeviceType::Hal, script.halVertexProcessing));
  if (script.sw) a.deviceTypes.push_back(device(DeviceType::Sw, VertexProcessingCaps::Software));
  return a;
}

AdapterDescription halAdapter(std::uintptr_t monitor) {
  return scriptedAdapter({.description = "Scripted HAL", .monitor = monitor});
}

AdapterDescription adapterWithoutHardwareTnL(std::uintptr_t monitor) {
  return scriptedAdapter({.description = "Scripted HAL without T&L",
                          .monitor = monitor,
                          .halVertexProcessing = VertexProcessingCaps::Software});
}

AdapterDescription adapterWithoutPureDevice(std::uintptr_t monitor) {
  return scriptedAdapter({.description = "Scripted HAL without pure device",
                          .monitor = monitor,
                          .halVertexProcessing = VertexProcessingCaps::Hardware});
}

AdapterDescription softwareOnlyAdapter(std::uintptr_t monitor) {
  return scriptedAdapter({.description = "Scripted software device", .monitor = monitor, .hal = false, .sw = true});
}

// An empty list means no depth formats at all, as only `modes` has a fallback.
AdapterDescription adapterWithDepthFormats(std::vector<Format> depthFormats, std::uintptr_t monitor) {
  return scriptedAdapter(
      {.description = "Scripted HAL with chosen depth formats", .monitor = monitor, .depthFormats = std::move(depthFormats)});
}

AdapterDescription adapterWithOddModes(std::uintptr_t monitor) {
  std::vector<DisplayMode> modes;
  // Three rates by eight sizes give 24 modes, grouped by rate and unsorted; the desktop mode is
  // the ninth.
  for (int hz : {85, 60, 72})
    for (auto [w, h] : {std::pair{1024, 768}, {320, 200}, {640, 400}, {512, 384}, {800, 600}, {640, 350},
                        {639, 480}, {640, 399}})
      modes.push_back({w, h, hz, Format::X8R8G8B8});
  return scriptedAdapter({.description = "Scripted HAL with odd modes", .modes = std::move(modes), .monitor = monitor});
}

// Only the full-screen formats shrink: the desktop and half of the standard modes remain X8R8G8B8.
AdapterDescription adapterRejectingDesktopFormat(std::uintptr_t monitor) {
  return scriptedAdapter({.description = "Scripted HAL rejecting its desktop",
                          .monitor = monitor,
                          .fullScreenFormats = {Format::R5G6B5}});
}

AdapterDescription adapterWithWindowedFormats(std::vector<Format> windowedBackBufferFormats,
                                              std::uintptr_t monitor) {
  return scriptedAdapter({.description = "Scripted HAL with chosen windowed formats",
                          .monitor = monitor,
                          .windowedBackBufferFormats = std::move(windowedBackBufferFormats)});
}

}  // namespace marivelle::gfx
