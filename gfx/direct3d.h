#pragma once
// The drawing interface's root object: the adapters it was built from, their modes, caps and
// format checks, and creation of the windowed device. The adapter list is a description
// (scripted by tests, or made from the real screens by the platform), so every answer of
// the enumeration can be chosen.
//
// Devices do not refer back to this object; it may be released while they live. Its methods
// are meant for one thread.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "gfx/device.h"
#include "gfx/gfx_types.h"

namespace marivelle::gfx {

// Flag of getAdapterIdentifier (D3DENUM_NO_WHQL_LEVEL); accepted, and the level is never asked.
inline constexpr std::uint32_t kEnumNoWhqlLevel = 0x2;

// What one device type of an adapter offers.
struct DeviceTypeDescription {
  DeviceType type = DeviceType::Hal;
  DeviceCaps caps;  // deviceType and adapterOrdinal are filled in when asked for
  // Display formats the full-screen device check accepts, each with the same back-buffer format.
  std::vector<Format> fullScreenFormats;
  // Back-buffer formats the windowed device check accepts on the adapter's desktop format.
  std::vector<Format> windowedBackBufferFormats;
  // Formats accepted as depth/stencil surfaces (checkDeviceFormat with kUsageDepthStencil).
  std::vector<Format> depthStencilFormats;
  // Formats accepted for textures.
  std::vector<Format> textureFormats;
  // (render-target format, depth format) pairs checkDepthStencilMatch refuses although both
  // are supported on their own.
  std::vector<std::pair<Format, Format>> depthMismatches;
};

struct AdapterDescription {
  AdapterIdentifier identifier;
  DisplayMode desktopMode;
  std::vector<DisplayMode> modes;  // as enumerated, in this order, refresh rates and all
  std::uintptr_t monitor = 0;      // 0: no monitor
  std::vector<DeviceTypeDescription> deviceTypes;
};

class Direct3D {
 public:
  explicit Direct3D(std::vector<AdapterDescription> adapters);

  int getAdapterCount() const;
  // A bad ordinal or a null result gives kInvalidCall in all of these.
  Status getAdapterIdentifier(int adapter, std::uint32_t flags, AdapterIdentifier* out) const;
  Status getAdapterDisplayMode(int adapter, DisplayMode* out) const;
  int getAdapterModeCount(int adapter) const;  // 0 for a bad ordinal
  Status enumAdapterModes(int adapter, int mode, DisplayMode* out) const;
  std::uintptr_t getAdapterMonitor(int adapter) const;  // 0 for a bad ordinal
  // kNotAvailable for a device type the adapter lacks, in this and the checks below.
  Status getDeviceCaps(int adapter, DeviceType type, DeviceCaps* out) const;
  // Windowed: the display format must be the desktop format and the back-buffer format one
  // of windowedBackBufferFormats. Full screen: the display format one of fullScreenFormats
  // and the back buffer in the same format. kNotAvailable otherwise.
  Status checkDeviceType(int adapter, DeviceType type, Format displayFormat, Format backBufferFormat,
                         bool windowed) const;
  // The adapter format must be the desktop format or a full-screen format. Depth/stencil
  // usage asks depthStencilFormats, render-target usage the back-buffer formats, textures
  // textureFormats, plain surfaces any colour format we can hold.
  Status checkDeviceFormat(int adapter, DeviceType type, Format adapterFormat, std::uint32_t usage,
                           ResourceType resourceType, Format checkFormat) const;
  Status checkDepthStencilMatch(int adapter, DeviceType type, Format adapterFormat, Format renderTargetFormat,
                                Format depthStencilFormat) const;

  // A windowed device on the adapter. Besides the failures of Device::create: kInvalidCall
  // for a bad ordinal, no window, behaviour flags that do not name exactly one kind of vertex
  // processing or ask for hardware processing or a pure device the caps do not offer, or an
  // automatic depth format the adapter refuses; the windowed device check's failure for the
  // back-buffer format.
  Status createDevice(int adapter, DeviceType type, platform::Presenter* focusWindow, std::uint32_t behaviourFlags,
                      const PresentParameters& params, std::shared_ptr<Device>* out) const;

  // The platform tells of a new desktop mode after a screen change.
  Status setAdapterDisplayMode(int adapter, const DisplayMode& mode);

 private:
  const AdapterDescription* adapter(int ordinal) const;
  // kOk with the type, kInvalidCall for a bad ordinal, kNotAvailable for a missing type.
  Status find(int ordinal, DeviceType type, const AdapterDescription** adapter,
              const DeviceTypeDescription** device) const;

  std::vector<AdapterDescription> adapters_;
};

}  // namespace marivelle::gfx
