#pragma once
// One device and the window it presents into, with what the application still owes it.

#include <memory>

#include "gfx/device.h"

namespace marivelle::frame {

inline constexpr int kMaxDrawTargets = 9;

struct DrawTarget {
  int adapterOrdinal = 0;
  int monitorIndex = -1;
  gfx::DeviceType deviceType = gfx::DeviceType::Hal;
  std::uint32_t behaviourFlags = 0;
  std::shared_ptr<gfx::Device> device;
  gfx::PresentParameters presentParams;  // reused for every reset
  bool resourcesCreated = false;         // DestroyDeviceResources is owed
  bool volatileCreated = false;          // ReleaseVolatileResources is owed
};

}  // namespace marivelle::frame
