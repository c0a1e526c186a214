#pragma once
// Qt's input events as the program's window messages: key presses as kWmKeyDown with the
// Windows virtual-key code and, for the text they type, kWmChar per character; mouse events
// with client coordinates in device pixels (the unit of the back buffer the buttons are
// hit-tested against) and the MK_* button state in wParam.

#include <cstdint>
#include <vector>

#include <QPointF>
#include <Qt>

#include "platform/messages.h"

class QKeyEvent;

namespace marivelle::platform {

// MK_* flags of mouse messages.
inline constexpr std::uintptr_t kMkLButton = 0x0001;
inline constexpr std::uintptr_t kMkRButton = 0x0002;
inline constexpr std::uintptr_t kMkShift = 0x0004;
inline constexpr std::uintptr_t kMkControl = 0x0008;
inline constexpr std::uintptr_t kMkMButton = 0x0010;

// The virtual-key code of a Qt key; 0 for keys without one.
std::uintptr_t virtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers);

// kWmKeyDown (or kWmKeyUp) and, for a press, kWmChar for each printable character of the
// text. Nothing for a key without a virtual-key code and without text.
std::vector<Message> keyMessages(WindowHandle window, const QKeyEvent& event, bool pressed);

std::uintptr_t mouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

// `position` in Qt's logical pixels, scaled by the window's device pixel ratio.
Message mouseMessage(WindowHandle window, std::uint32_t message, QPointF position, double devicePixelRatio,
                     Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

}  // namespace marivelle::platform
