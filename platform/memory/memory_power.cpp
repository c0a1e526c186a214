/*
 * Keeps the latest supply reading and queues a power-change message for each created window not
 * yet destroyed, even when the reading repeats.
 */
#include "platform/memory/memory_power.h"

namespace marivelle::platform {

void MemoryPowerStatus::set(std::optional<bool> onBattery) {
  onBattery_ = onBattery;
  if (windows_ == nullptr) return;
  for (const WindowHandle window : windows_->createdWindows())
    if (windows_->window(window) != nullptr && !windows_->window(window)->destroyed)
      windows_->postMessage({window, kWmPowerBroadcast, kPbtApmPowerStatusChange, 0});
}

}  // namespace marivelle::platform
