#pragma once
// The device list: per adapter, the device types it can use (the hardware one first, then a
// registered software one), each with the modes and formats it was confirmed for. Fixed
// capacities keep whatever an adapter reports bounded.

#include <array>
#include <cstdint>

#include "gfx/direct3d.h"
#include "platform/messages.h"

namespace marivelle::frame {

inline constexpr int kMaxAdapters = 9;
inline constexpr int kMaxDeviceTypes = 3;
inline constexpr int kMaxDeviceModes = 150;
// What an adapter's enumeration is cut to before the device types are looked at.
inline constexpr int kMaxListedModes = 100;
inline constexpr int kMaxListedFormats = 20;

struct ModeRecord {
  int width = 0;
  int height = 0;
  gfx::Format format = gfx::Format::Unknown;
  std::uint32_t behaviour = 0;  // accepted for the format
};

struct DeviceRecord {
  gfx::DeviceType type = gfx::DeviceType::Hal;
  gfx::DeviceCaps caps;
  bool canRenderWindowed = false;
  std::array<ModeRecord, kMaxDeviceModes> modes{};
  int modeCount = 0;
};

struct AdapterRecord {
  int monitorIndex = -1;
  gfx::AdapterIdentifier identifier;
  gfx::DisplayMode desktopMode;
  std::array<DeviceRecord, kMaxDeviceTypes> devices{};
  int deviceCount = 0;
  bool hasHalDevice = false;
  bool hasSwDevice = false;
  bool hardwareDisabled = false;  // the screen's "Disable Hardware" setting
  int currentDevice = 0;
  platform::WindowHandle deviceWindow = 0;
};

// The working record of one windowed device check.
struct WindowedDeviceChoice {
  gfx::Format adapterFormat = gfx::Format::Unknown;
  gfx::Format backBufferFormat = gfx::Format::Unknown;
  std::uint32_t behaviour = 0;
};

// The order of an adapter's mode list: width, then height, then the format's code.
bool CompareDisplayModes(const gfx::DisplayMode& a, const gfx::DisplayMode& b);

}  // namespace marivelle::frame
