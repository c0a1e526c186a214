#pragma once
// Whether the machine runs on its battery. The system tells the program's windows of every
// change with kWmPowerBroadcast and kPbtApmPowerStatusChange (also once the answer is first
// known), and the program asks here what it is now. On the desktop the answer is UPower's
// (platform/qt/); platform/memory/ has one a test sets.

#include <optional>

namespace marivelle::platform {

class PowerStatus {
 public:
  virtual ~PowerStatus() = default;
  // True on the battery, false on mains power; nothing while it cannot be known (no UPower,
  // or no answer yet). Never waits.
  virtual std::optional<bool> onBattery() const = 0;
};

}  // namespace marivelle::platform
