#pragma once
// The power supply in memory: nothing known until a test says, then the battery or mains
// power as the test sets it, each change announced to the windows of a window system as the
// real one is.

#include <optional>

#include "platform/memory/memory_window_system.h"
#include "platform/power.h"

namespace marivelle::platform {

class MemoryPowerStatus final : public PowerStatus {
 public:
  // `windows` hears of each change; null: nobody does.
  explicit MemoryPowerStatus(MemoryWindowSystem* windows = nullptr) : windows_(windows) {}

  std::optional<bool> onBattery() const override { return onBattery_; }
  // The machine goes to its battery (true), to mains power (false), or can no longer tell
  // (nothing); the program's windows hear of it.
  void set(std::optional<bool> onBattery);

 private:
  MemoryWindowSystem* windows_;
  std::optional<bool> onBattery_;
};

}  // namespace marivelle::platform
