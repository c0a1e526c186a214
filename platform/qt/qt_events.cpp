#include "platform/qt/qt_events.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QString>

namespace marivelle::platform {
namespace {

// A typed burst (an input method committing a long text) must not flood the queue.
constexpr int kMaxCharactersPerKey = 16;

// lParam of key messages: a repeat count of 1, bit 30 when the key was down already, bit 31
// for a release. The scan code is left out: X key codes are not the PC's scan codes.
std::intptr_t keyParam(bool pressed, bool autoRepeat) {
  std::uint32_t value = 1;
  if (autoRepeat || !pressed) value |= 1u << 30;
  if (!pressed) value |= 1u << 31;
  return static_cast<std::intptr_t>(value);
}

// Mouse coordinates travel as signed 16-bit numbers.
int toDevicePixel(double logical, double ratio) {
  const double device = std::floor(logical * ratio);
  if (!std::isfinite(device)) return 0;
  return static_cast<int>(std::clamp(device, -32768.0, 32767.0));
}

}  // namespace

std::uintptr_t virtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers) {
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
    const int digit = qtKey - Qt::Key_0;
    return (modifiers & Qt::KeypadModifier) ? 0x60u + digit : 0x30u + digit;
  }
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 0x41u + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return kVkF1 + (qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Escape: return kVkEscape;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Print: return 0x2C;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Asterisk: return (modifiers & Qt::KeypadModifier) ? 0x6A : 0;
    case Qt::Key_Plus: return (modifiers & Qt::KeypadModifier) ? 0x6B : 0;
    case Qt::Key_Minus: return (modifiers & Qt::KeypadModifier) ? 0x6D : 0;
    case Qt::Key_Period: return (modifiers & Qt::KeypadModifier) ? 0x6E : 0;
    case Qt::Key_Slash: return (modifiers & Qt::KeypadModifier) ? 0x6F : 0;
    case Qt::Key_NumLock: return 0x90;
    case Qt::Key_ScrollLock: return 0x91;
    default: return 0;
  }
}

std::vector<Message> keyMessages(WindowHandle window, const QKeyEvent& event, bool pressed) {
  std::vector<Message> out;
  const std::intptr_t lParam = keyParam(pressed, event.isAutoRepeat());
  if (const std::uintptr_t vk = virtualKeyCode(event.key(), event.modifiers()); vk != 0)
    out.push_back({window, pressed ? kWmKeyDown : kWmKeyUp, vk, lParam});
  if (!pressed) return out;
  const QString text = event.text();
  for (int i = 0; i < text.size() && i < kMaxCharactersPerKey; ++i) {
    const char16_t c = text.at(i).unicode();
    // Control characters (Esc among them) come with their key message already; the
    // accelerator keys must not also arrive as characters.
    if (c < 0x20 || c == 0x7F) continue;
    out.push_back({window, kWmChar, c, lParam});
  }
  return out;
}

std::uintptr_t mouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  std::uintptr_t state = 0;
  if (buttons & Qt::LeftButton) state |= kMkLButton;
  if (buttons & Qt::RightButton) state |= kMkRButton;
  if (buttons & Qt::MiddleButton) state |= kMkMButton;
  if (modifiers & Qt::ShiftModifier) state |= kMkShift;
  if (modifiers & Qt::ControlModifier) state |= kMkControl;
  return state;
}

Message mouseMessage(WindowHandle window, std::uint32_t message, QPointF position, double devicePixelRatio,
                     Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  const int x = toDevicePixel(position.x(), devicePixelRatio);
  const int y = toDevicePixel(position.y(), devicePixelRatio);
  return {window, message, mouseKeyState(buttons, modifiers), makePointParam(x, y)};
}

}  // namespace marivelle::platform
