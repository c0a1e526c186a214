/*
 * Answers questions about adapters, modes and formats from a stored list of descriptions, and uses
 * the same answers to decide whether a device may be created. Queries turn an ordinal into an
 * adapter entry, and those about a device type go on through find to that type's format lists and
 * caps. Creation runs its checks in order, stops at the first failure and hands a copy of the caps
 * to Device::create. The desktop mode is the one part of the list that can change later, and the
 * windowed checks follow it.
 */
#include "gfx/direct3d.h"

#include <algorithm>
#include <bit>

namespace marivelle::gfx {
namespace {

bool contains(const std::vector<Format>& formats, Format format) {
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

int bitCount(std::uint32_t v) { return std::popcount(v); }

}  // namespace

// No method adds or removes entries after this, so pointers into the list stay good while the
// object keeps it.
Direct3D::Direct3D(std::vector<AdapterDescription> adapters) : adapters_(std::move(adapters)) {}

const AdapterDescription* Direct3D::adapter(int ordinal) const {
  // With two adapters, ordinals 0 and 1 pass while -1 and 2 give null; an empty list refuses every
  // ordinal.
  if (ordinal < 0 || static_cast<std::size_t>(ordinal) >= adapters_.size()) return nullptr;
  return &adapters_[static_cast<std::size_t>(ordinal)];
}

// The two results are written only on kOk. Callers leave their pointers uninitialised, so they
// must test the status before using them.
Status Direct3D::find(int ordinal, DeviceType type, const AdapterDescription** adapterOut,
                      const DeviceTypeDescription** deviceOut) const {
  const AdapterDescription* a = adapter(ordinal);
  if (a == nullptr) return kInvalidCall;
  // If a type is listed twice, the first entry wins.
  for (const DeviceTypeDescription& d : a->deviceTypes) {
    if (d.type == type) {
      *adapterOut = a;
      *deviceOut = &d;
      return kOk;
    }
  }
  return kNotAvailable;
}

int Direct3D::getAdapterCount() const { return static_cast<int>(adapters_.size()); }

Status Direct3D::getAdapterIdentifier(int ordinal, std::uint32_t /*flags*/, AdapterIdentifier* out) const {
  const AdapterDescription* a = adapter(ordinal);
  if (a == nullptr || out == nullptr) return kInvalidCall;
  *out = a->identifier;
  return kOk;
}

Status Direct3D::getAdapterDisplayMode(int ordinal, DisplayMode* out) const {
  const AdapterDescription* a = adapter(ordinal);
  if (a == nullptr || out == nullptr) return kInvalidCall;
  *out = a->desktopMode;
  return kOk;
}

int Direct3D::getAdapterModeCount(int ordinal) const {
  const AdapterDescription* a = adapter(ordinal);
  return a == nullptr ? 0 : static_cast<int>(a->modes.size());
}

Status Direct3D::enumAdapterModes(int ordinal, int mode, DisplayMode* out) const {
  const AdapterDescription* a = adapter(ordinal);
  // Valid modes run from 0 to getAdapterModeCount - 1, so a caller can also walk the list until
  // the first kInvalidCall.
  if (a == nullptr || out == nullptr || mode < 0 || static_cast<std::size_t>(mode) >= a->modes.size())
    return kInvalidCall;
  *out = a->modes[static_cast<std::size_t>(mode)];
  return kOk;
}

std::uintptr_t Direct3D::getAdapterMonitor(int ordinal) const {
  const AdapterDescription* a = adapter(ordinal);
  return a == nullptr ? 0 : a->monitor;
}

Status Direct3D::getDeviceCaps(int ordinal, DeviceType type, DeviceCaps* out) const {
  if (out == nullptr) return kInvalidCall;
  const AdapterDescription* a;
  const DeviceTypeDescription* d;
  const Status status = find(ordinal, type, &a, &d);
  if (failed(status)) return status;
  *out = d->caps;
  // These two must follow the copy of the caps, which would otherwise overwrite them with whatever
  // the description holds.
  out->deviceType = type;
  out->adapterOrdinal = ordinal;
  return kOk;
}

Status Direct3D::checkDeviceType(int ordinal, DeviceType type, Format displayFormat, Format backBufferFormat,
                                 bool windowed) const {
  const AdapterDescription* a;
  const DeviceTypeDescription* d;
  const Status status = find(ordinal, type, &a, &d);
  if (failed(status)) return status;
  if (windowed) {
    // Compares with the desktop mode as it is now, so the same question can get another answer
    // after setAdapterDisplayMode.
    if (displayFormat != a->desktopMode.format || !contains(d->windowedBackBufferFormats, backBufferFormat))
      return kNotAvailable;
    return kOk;
  }
  // Being listed is not enough for the back buffer: A8R8G8B8 on an X8R8G8B8 display is refused
  // even when both are in the list.
  if (!contains(d->fullScreenFormats, displayFormat) || backBufferFormat != displayFormat) return kNotAvailable;
  return kOk;
}

Status Direct3D::checkDeviceFormat(int ordinal, DeviceType type, Format adapterFormat, std::uint32_t usage,
                                   ResourceType resourceType, Format checkFormat) const {
  const AdapterDescription* a;
  const DeviceTypeDescription* d;
  const Status status = find(ordinal, type, &a, &d);
  if (failed(status)) return status;
  if (adapterFormat != a->desktopMode.format && !contains(d->fullScreenFormats, adapterFormat))
    return kNotAvailable;
  bool ok;
  // Depth/stencil is tested first, so it decides when both usage bits are set.
  if ((usage & kUsageDepthStencil) != 0) {
    ok = (resourceType == ResourceType::Surface || resourceType == ResourceType::Texture) &&
         contains(d->depthStencilFormats, checkFormat);
  } else if ((usage & kUsageRenderTarget) != 0) {
    // The resource type plays no part here; a format from either the windowed or the full-screen
    // list will do.
    ok = contains(d->windowedBackBufferFormats, checkFormat) || contains(d->fullScreenFormats, checkFormat);
  } else if (resourceType == ResourceType::Texture) {
    ok = contains(d->textureFormats, checkFormat);
  } else if (resourceType == ResourceType::Surface) {
    ok = bytesPerPixel(checkFormat) > 0;
  } else {
    ok = false;
  }
  return ok ? kOk : kNotAvailable;
}

Status Direct3D::checkDepthStencilMatch(int ordinal, DeviceType type, Format /*adapterFormat*/,
                                        Format renderTargetFormat, Format depthStencilFormat) const {
  const AdapterDescription* a;
  const DeviceTypeDescription* d;
  const Status status = find(ordinal, type, &a, &d);
  if (failed(status)) return status;
  if (!contains(d->depthStencilFormats, depthStencilFormat)) return kNotAvailable;
  // The order matters: render-target format first, depth format second, as depthMismatches stores
  // them.
  const auto pair = std::make_pair(renderTargetFormat, depthStencilFormat);
  if (std::find(d->depthMismatches.begin(), d->depthMismatches.end(), pair) != d->depthMismatches.end())
    return kNotAvailable;
  return kOk;
}

Status Direct3D::createDevice(int ordinal, DeviceType type, platform::Presenter* focusWindow, std::uint32_t behaviourFlags,
                              const PresentParameters& params, std::shared_ptr<Device>* out) const {
  if (out == nullptr) return kInvalidCall;
  // Drops the caller's old reference before any check, so each failure return below leaves the
  // pointer empty.
  out->reset();
  const AdapterDescription* a;
  const DeviceTypeDescription* d;
  Status status = find(ordinal, type, &a, &d);
  if (failed(status)) return status;
  // Either window is enough at this point.
  if (focusWindow == nullptr && params.deviceWindow == nullptr) return kInvalidCall;
  if (!params.windowed) return kNotAvailable;

  const std::uint32_t processing =
      behaviourFlags &
      (kCreateSoftwareVertexProcessing | kCreateHardwareVertexProcessing | kCreateMixedVertexProcessing);
  // Exactly one of the three bits must be set: none counts 0, software with hardware counts 2, and
  // both are refused.
  if (bitCount(processing) != 1) return kInvalidCall;
  const bool hardwareTnL = (d->caps.devCaps & kDevCapsHwTransformAndLight) != 0;
  // Mixed processing needs the hardware transform cap just as hardware processing does.
  if (processing != kCreateSoftwareVertexProcessing && !hardwareTnL) return kInvalidCall;
  // A pure device needs hardware processing itself, not mixed, as well as its own caps bit.
  if ((behaviourFlags & kCreatePureDevice) != 0 &&
      (processing != kCreateHardwareVertexProcessing || (d->caps.devCaps & kDevCapsPureDevice) == 0))
    return kInvalidCall;

  // Full-screen parameters have already been turned away, so the windowed rule is the right one,
  // and its status goes back unchanged.
  status = checkDeviceType(ordinal, type, a->desktopMode.format, params.backBufferFormat, true);
  if (failed(status)) return status;
  // The depth format is looked at only when an automatic depth buffer is wanted. Either check's
  // kNotAvailable becomes kInvalidCall here.
  if (params.enableAutoDepthStencil) {
    const Format depth = params.autoDepthStencilFormat;
    if (failed(checkDeviceFormat(ordinal, type, a->desktopMode.format, kUsageDepthStencil, ResourceType::Surface,
                                 depth)) ||
        failed(checkDepthStencilMatch(ordinal, type, a->desktopMode.format, params.backBufferFormat, depth)))
      return kInvalidCall;
  }
  // Works on a copy because the stored description is shared by later queries. The device then
  // reports the same type and ordinal as getDeviceCaps would.
  DeviceCaps caps = d->caps;
  caps.deviceType = type;
  caps.adapterOrdinal = ordinal;
  return Device::create(caps, behaviourFlags, focusWindow, params, out);
}

Status Direct3D::setAdapterDisplayMode(int ordinal, const DisplayMode& mode) {
  if (adapter(ordinal) == nullptr) return kInvalidCall;
  // Goes through adapters_ because adapter() gives a const pointer. The list of modes stays as it
  // was; only the desktop mode is replaced.
  adapters_[static_cast<std::size_t>(ordinal)].desktopMode = mode;
  return kOk;
}

}  // namespace marivelle::gfx
