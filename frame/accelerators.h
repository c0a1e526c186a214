#pragma once
// Accelerator table 107: Esc and F1, without modifier keys, become commands of the saver
// window.

#include <cstdint>
#include <optional>

#include "platform/messages.h"

namespace marivelle::frame {

// The command of a key press in the table; nothing for every other message.
std::optional<std::uint16_t> acceleratorCommand(const platform::Message& message);

// The command message the table makes of a key press: the id in the low word of wParam and
// 1 in the high word, which marks it as coming from an accelerator.
platform::Message commandMessage(platform::WindowHandle window, std::uint16_t command);

}  // namespace marivelle::frame
