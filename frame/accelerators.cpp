/*
 * Maps the Esc and F1 key presses to command ids and packs such an id into a command message for a
 * window.
 */
#include "frame/accelerators.h"

namespace marivelle::frame {

std::optional<std::uint16_t> acceleratorCommand(const platform::Message& message) {
  if (message.message != platform::kWmKeyDown) return std::nullopt;
  if (message.wParam == platform::kVkEscape) return platform::kCommandExit;
  if (message.wParam == platform::kVkF1) return platform::kCommandOptions;
  return std::nullopt;
}

platform::Message commandMessage(platform::WindowHandle window, std::uint16_t command) {
  // Command 2, for example, gives wParam 0x10002.
  return {window, platform::kWmCommand, (std::uintptr_t{1} << 16) | command, 0};
}

}  // namespace marivelle::frame
