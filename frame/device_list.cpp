// The device list: adapters, their device types and confirmed modes, and the choice of the
// windowed device.

#include <algorithm>
#include <new>

#include "frame/saver_frame.h"

namespace marivelle::frame {
namespace {

// The order matters: device records are appended in it, so a usable hardware type comes before the
// software one in an adapter's list.
constexpr gfx::DeviceType kDeviceTypes[] = {gfx::DeviceType::Hal, gfx::DeviceType::Sw};

struct ModeList {
  std::array<gfx::DisplayMode, kMaxListedModes> modes{};
  int modeCount = 0;
  std::array<gfx::Format, kMaxListedFormats> formats{};
  int formatCount = 0;

  bool hasFormat(gfx::Format f) const {
    return std::find(formats.begin(), formats.begin() + formatCount, f) !=
           formats.begin() + formatCount;
  }
  void addFormat(gfx::Format f) {
    // Only the first formatCount entries count as filled. A duplicate, or a format beyond the
    // capacity, is dropped without a report.
    if (formatCount < kMaxListedFormats && !hasFormat(f)) formats[formatCount++] = f;
  }
  void addMode(const gfx::DisplayMode& m) {
    // Modes below 640 by 400 are left out, and because of the early return their formats are not
    // listed either.
    if (m.width < 640 || m.height < 400 || modeCount >= kMaxListedModes) return;
    for (int i = 0; i < modeCount; ++i)
      if (modes[i].width == m.width && modes[i].height == m.height && modes[i].format == m.format)
        return;
    // The third field is stored as 0 and not compared above, so modes that differ only there
    // collapse into one entry.
    modes[modeCount++] = {m.width, m.height, 0, m.format};
    addFormat(m.format);
  }
};

// A format of the list that passed every check, with what it was confirmed with.
struct Confirmation {
  // Entries run parallel to ModeList::formats: index f here speaks of formats[f].
  bool confirmed = false;
  std::uint32_t behaviour = 0;
};

}  // namespace

// A strict ordering, as std::sort requires: equal modes compare false both ways. 800x600 comes
// before 1024x600, which comes before 1024x768.
bool CompareDisplayModes(const gfx::DisplayMode& a, const gfx::DisplayMode& b) {
  if (a.width != b.width) return a.width < b.width;
  if (a.height != b.height) return a.height < b.height;
  return static_cast<std::uint32_t>(a.format) < static_cast<std::uint32_t>(b.format);
}

// Appends one record per adapter, adapterCount moving on only once a record is complete. Without a
// Direct3D object the list stays as it is and the result is still success; on failed allocation
// the adapters already finished remain counted.
Status SaverFrame::BuildDeviceList() {
  if (!direct3D) return gfx::kOk;
  for (int a = 0; a < direct3D->getAdapterCount() && adapterCount < kMaxAdapters; ++a) {
    std::unique_ptr<AdapterRecord>& slot = adapters[adapterCount];
    // A record left in the slot is reused. The nothrow form turns a failed allocation into a null
    // pointer, and so into a status instead of an exception.
    if (!slot) slot.reset(new (std::nothrow) AdapterRecord);
    if (!slot) return gfx::kOutOfMemory;
    AdapterRecord& adapter = *slot;

    direct3D->getAdapterIdentifier(a, gfx::kEnumNoWhqlLevel, &adapter.identifier);
    direct3D->getAdapterDisplayMode(a, &adapter.desktopMode);
    adapter.deviceCount = 0;
    adapter.currentDevice = 0;
    adapter.monitorIndex = -1;

    // Monitor and adapter are linked both ways by the handle. FindBestAdapter reaches adapters
    // only through the monitors' ordinals, so an adapter matched to no monitor here is not found
    // through this loop.
    if (const std::uintptr_t monitor = direct3D->getAdapterMonitor(a)) {
      for (int m = 0; m < monitorCount; ++m) {
        if (monitors[m].monitorHandle == monitor) {
          monitors[m].adapterOrdinal = a;
          adapter.monitorIndex = m;
          break;
        }
      }
    }

    auto list = std::make_unique<ModeList>();
    // The desktop's format goes in first and so holds index 0, which the windowed test below
    // relies on.
    list->addFormat(adapter.desktopMode.format);
    const int modeCount = direct3D->getAdapterModeCount(a);
    for (int i = 0; i < modeCount; ++i) {
      gfx::DisplayMode mode;
      if (gfx::succeeded(direct3D->enumAdapterModes(a, i, &mode))) list->addMode(mode);
    }
    // Only the filled part is sorted; the empty entries behind it would otherwise move to the
    // front. The formats keep their order, so the desktop's stays at index 0.
    std::sort(list->modes.begin(), list->modes.begin() + list->modeCount, CompareDisplayModes);

    for (const gfx::DeviceType type : kDeviceTypes) {
      // The slot is claimed only when deviceCount is raised at the end. A type that fails its caps
      // query or ends without modes leaves its slot to the next type.
      DeviceRecord& record = adapter.devices[adapter.deviceCount];
      record.type = type;
      record.caps = {};
      if (gfx::failed(direct3D->getDeviceCaps(a, type, &record.caps))) continue;
      record.modeCount = 0;
      record.canRenderWindowed = false;

      std::array<Confirmation, kMaxListedFormats> confirmed{};
      for (int f = 0; f < list->formatCount; ++f) {
        const gfx::Format format = list->formats[f];
        // The full-screen case is asked for here, with the same format for display and back
        // buffer; the windowed one is left to CheckWindowedDevice.
        if (gfx::failed(direct3D->checkDeviceType(a, type, format, format, false))) continue;
        const std::optional<std::uint32_t> behaviour = ChooseBehaviour(record.caps, format);
        if (!behaviour) continue;
        Confirmation& c = confirmed[f];
        c.behaviour = *behaviour | (multithreaded ? gfx::kCreateMultithreaded : 0);
        c.confirmed = true;
      }

      for (int m = 0; m < list->modeCount && record.modeCount < kMaxDeviceModes; ++m) {
        const gfx::DisplayMode& mode = list->modes[m];
        for (int f = 0; f < list->formatCount; ++f) {
          // Formats are unique in the list, so a mode matches at most one entry. With two formats
          // listed and only the first confirmed, modes of the second are dropped.
          if (list->formats[f] != mode.format || !confirmed[f].confirmed) continue;
          record.modes[record.modeCount++] = {mode.width, mode.height, mode.format,
                                              confirmed[f].behaviour};
          break;
        }
      }
      // Index 0 is the desktop's format: drawing in a window needs that format confirmed as well
      // as the capability bit.
      record.canRenderWindowed =
          confirmed[0].confirmed && (record.caps.caps2 & gfx::kCaps2CanRenderWindowed) != 0;

      if (record.modeCount > 0) {
        ++adapter.deviceCount;
        if (type == gfx::DeviceType::Hal) adapter.hasHalDevice = true;
        if (type == gfx::DeviceType::Sw) adapter.hasSwDevice = true;
      }
    }
    ++adapterCount;
  }
  return gfx::kOk;
}

// Tries vertex processing from the most hardware-bound to software and returns the first kind
// AcceptDevice agrees to. Without hardware transform and light only software is tried; an empty
// result means the format is unusable on this device.
std::optional<std::uint32_t> SaverFrame::ChooseBehaviour(const gfx::DeviceCaps& caps,
                                                         gfx::Format format) {
  const bool tnl = (caps.devCaps & gfx::kDevCapsHwTransformAndLight) != 0;
  const bool pure = (caps.devCaps & gfx::kDevCapsPureDevice) != 0;
  const auto accepts = [&](std::uint32_t flags) {
    return gfx::succeeded(AcceptDevice(caps, flags, format));
  };
  if (tnl && pure && accepts(gfx::kCreateHardwareVertexProcessing | gfx::kCreatePureDevice))
    return gfx::kCreateHardwareVertexProcessing | gfx::kCreatePureDevice;
  if (tnl && accepts(gfx::kCreateHardwareVertexProcessing))
    return gfx::kCreateHardwareVertexProcessing;
  if (tnl && accepts(gfx::kCreateMixedVertexProcessing)) return gfx::kCreateMixedVertexProcessing;
  if (accepts(gfx::kCreateSoftwareVertexProcessing)) return gfx::kCreateSoftwareVertexProcessing;
  return std::nullopt;
}

// The first monitor whose adapter has a hardware device wins at once. Otherwise the last one with
// a software device is taken: if monitors 0 and 1 both offer only software, monitor 1's adapter is
// returned. The result is -1 when there is neither.
int SaverFrame::FindBestAdapter() const {
  int best = -1;
  for (int m = 0; m < monitorCount; ++m) {
    const int a = monitors[m].adapterOrdinal;
    if (a < 0 || a >= adapterCount || !adapters[a]) continue;
    if (adapters[a]->hasHalDevice) return a;
    if (adapters[a]->hasSwDevice) best = a;
  }
  return best;
}

// Judges the device at currentDevice, so the caller must set that first. The behaviour is written
// only on success.
Status SaverFrame::CheckWindowedDevice(int adapter, WindowedDeviceChoice& choice) {
  AdapterRecord& record = *adapters[adapter];
  const DeviceRecord& d = record.devices[record.currentDevice];
  const Status hr = direct3D->checkDeviceType(adapter, d.type, record.desktopMode.format,
                                              choice.backBufferFormat, true);
  if (gfx::failed(hr)) return hr;
  const std::optional<std::uint32_t> behaviour = ChooseBehaviour(d.caps, choice.backBufferFormat);
  if (!behaviour) return gfx::kFail;
  choice.behaviour = *behaviour | (multithreaded ? gfx::kCreateMultithreaded : 0);
  return gfx::kOk;
}

// Picks the device, finds a back buffer format it accepts in a window, then fills the target and
// creates the device. SetUpDrawTargets clears the target again if this fails.
Status SaverFrame::CreateWindowedDevice(DrawTarget& target) {
  if (!direct3D || target.adapterOrdinal < 0 || target.adapterOrdinal >= adapterCount)
    return gfx::kFail;
  AdapterRecord& adapter = *adapters[target.adapterOrdinal];

  int chosen = -1;
  for (int i = 0; i < adapter.deviceCount; ++i) {
    const DeviceRecord& d = adapter.devices[i];
    if (!d.canRenderWindowed) continue;
    // Hardware ends the search. A software device is only remembered, so it is used when hardware
    // is absent, disabled or unable to draw in a window.
    if (d.type == gfx::DeviceType::Hal && !adapter.hardwareDisabled) {
      chosen = i;
      break;
    }
    if (d.type == gfx::DeviceType::Sw) chosen = i;
  }
  if (chosen < 0) return status(FrameError::NoHardwareDevice);
  // CheckWindowedDevice reads this index, so it has to be set before the first check.
  adapter.currentDevice = chosen;

  constexpr gfx::Format kFallbacks[] = {gfx::Format::A8R8G8B8, gfx::Format::X8R8G8B8,
                                        gfx::Format::A1R5G5B5, gfx::Format::R5G6B5};
  WindowedDeviceChoice choice;
  choice.adapterFormat = choice.backBufferFormat = adapter.desktopMode.format;
  Status hr = CheckWindowedDevice(target.adapterOrdinal, choice);
  // The desktop's own format was tried above; the fallbacks follow in order until one succeeds. If
  // the desktop's format and A8R8G8B8 are refused, X8R8G8B8 is next.
  for (const gfx::Format f : kFallbacks) {
    if (gfx::succeeded(hr)) break;
    choice.backBufferFormat = f;
    hr = CheckWindowedDevice(target.adapterOrdinal, choice);
  }
  if (gfx::failed(hr)) return gfx::kFail;

  const DeviceRecord& d = adapter.devices[chosen];
  target.monitorIndex = adapter.monitorIndex;
  target.deviceType = d.type;
  target.behaviourFlags = choice.behaviour;
  gfx::PresentParameters& p = target.presentParams;
  p = {};
  // With zero sizes a windowed Direct3D device takes its back buffer size from the window, so
  // RenderStep can reset with these same parameters after the window has changed size.
  p.backBufferWidth = 0;
  p.backBufferHeight = 0;
  p.backBufferFormat = choice.backBufferFormat;
  p.backBufferCount = 1;
  p.multiSampleType = 0;
  p.swapEffect = gfx::SwapEffect::Copy;
  p.deviceWindow = windows.presenter(adapter.deviceWindow);
  p.windowed = true;
  p.flags = gfx::kPresentFlagLockableBackBuffer;
  p.fullScreenRefreshRate = 0;
  p.presentationInterval = 0;

  return direct3D->createDevice(target.adapterOrdinal, d.type, windows.presenter(mainWindow),
                                target.behaviourFlags, p, &target.device);
}

}  // namespace marivelle::frame
