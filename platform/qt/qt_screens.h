#pragma once
// The screens as the frame lists them: the primary one first, at most nine, each with its
// part of the desktop in device pixels and in coordinates whose origin is the primary
// screen's top-left corner (where the system the frame was made for puts it), a colour
// depth, and a monitor handle that stays the same for a screen while it is connected.

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/window_system.h"

class QScreen;

namespace marivelle::platform {

inline constexpr std::size_t kMaxScreens = 9;

struct ScreenInfo {
  std::string name;
  Rect geometry;  // device pixels on the virtual desktop
  int depth = 24;
  double refreshRate = 60;
  bool primary = false;
  double scale = 1;  // device pixels per logical pixel
};

// An X visual of depth 24 stores 32 bits per pixel: that is the 32-bit colour the program
// needs, so 24 counts as 32.
int bitsPerPixelForDepth(int depth);

// Indices into `screens` in the frame's order: the primary first, then the others as they
// come, at most kMaxScreens.
std::vector<std::size_t> screenOrder(const std::vector<ScreenInfo>& screens);
// The devices in screenOrder's order; rectangles relative to the primary's top-left.
std::vector<DisplayDevice> displayDevicesFrom(const std::vector<ScreenInfo>& screens);

// Where Qt is to be told a top-level window goes, in its logical coordinates, for the window
// to lie at `native` (device pixels on the virtual desktop). Qt keeps each screen's corner
// where the device pixels have it and scales from there by the screen's own ratio, taking
// the screen under the window's logical top-left corner: the screen that holds the corner
// in both measures is the one to go by; without one, `fallback` (the window's own screen).
Rect logicalPlacement(const Rect& native, const std::vector<ScreenInfo>& screens,
                      std::size_t fallback);

// The live list of QScreens. `changed` is called when a screen comes, goes, or changes its
// geometry, or the primary screen changes.
class ScreenList : public QObject {
 public:
  explicit ScreenList(std::function<void()> changed);

  std::vector<DisplayDevice> devices() const;
  std::uintptr_t monitorFromRect(const Rect& rect) const;
  Rect primaryRect() const;
  // The primary screen in device pixels of the virtual desktop (on X: of the root window),
  // where the origin of our rectangles lies.
  Rect primaryOnDesktop() const;
  // Where Qt is to put a top-level window, in its logical coordinates, for it to cover
  // `rect` (in our coordinates); `own` is the screen the window is on now, if any.
  Rect logicalRectFor(const Rect& rect, const QScreen* own) const;

 private:
  struct Entry {
    QScreen* screen;
    DisplayDevice device;
    std::uintptr_t monitor;
  };
  std::vector<Entry> entries() const;
  std::uintptr_t handleOf(QScreen* screen) const;
  void watch(QScreen* screen);

  std::function<void()> changed_;
  mutable std::map<QScreen*, std::uintptr_t> handles_;
  mutable std::uintptr_t nextHandle_ = 1;
};

}  // namespace marivelle::platform
