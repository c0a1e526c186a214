/*
 * Reads Qt's screens into plain ScreenInfo records and does the geometry on those, so that
 * ordering and placement need no live QScreen. Two coordinate systems meet here: the desktop's
 * device pixels, as ScreenInfo holds them, and the frame's, whose origin is the primary screen's
 * corner. displayDevicesFrom subtracts that corner on the way out and logicalRectFor adds it back
 * before asking logicalPlacement for Qt's coordinates. ScreenList queries Qt afresh on each call;
 * between calls it keeps just the handles it has given out.
 */
#include "platform/qt/qt_screens.h"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>

namespace marivelle::platform {
namespace {

constexpr std::size_t kMaxScreenName = 255;

// Qt scales a screen's size by its ratio but leaves its corner where the device pixels have
// it, so that screens of different ratios neither overlap nor part.
Rect deviceGeometry(const QScreen& screen) {
  // A screen at (1920, 0) with logical size 1280x720 and ratio 2 gives {1920, 0, 4480, 1440}: the
  // size doubles, the corner stays.
  const QRect g = screen.geometry();
  const double ratio = screen.devicePixelRatio();
  return {g.x(), g.y(), g.x() + static_cast<int>(std::lround(g.width() * ratio)),
          g.y() + static_cast<int>(std::lround(g.height() * ratio))};
}

ScreenInfo infoOf(const QScreen& screen, bool primary) {
  ScreenInfo info;
  info.name = screen.name().toStdString().substr(0, kMaxScreenName);
  info.geometry = deviceGeometry(screen);
  info.depth = screen.depth();
  info.refreshRate = screen.refreshRate();
  info.primary = primary;
  info.scale = screen.devicePixelRatio();
  return info;
}

int scaled(int devicePixels, double ratio) {
  return static_cast<int>(std::lround(devicePixels / ratio));
}

}  // namespace

int bitsPerPixelForDepth(int depth) { return depth == 24 || depth == 32 ? 32 : depth; }

// With the primary at index 2 of three screens the order is 2, 0, 1. Taking the primary before the
// limit applies keeps it in the list even when it comes after the ninth. Without a primary the
// order is simply that of the input.
std::vector<std::size_t> screenOrder(const std::vector<ScreenInfo>& screens) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < screens.size(); ++i)
    if (screens[i].primary) {
      order.push_back(i);
      break;
    }
  for (std::size_t i = 0; i < screens.size() && order.size() < kMaxScreens; ++i)
    if (order.empty() || i != order.front()) order.push_back(i);
  return order;
}

std::vector<DisplayDevice> displayDevicesFrom(const std::vector<ScreenInfo>& screens) {
  const std::vector<std::size_t> order = screenOrder(screens);
  std::vector<DisplayDevice> devices;
  if (order.empty()) return devices;
  // The first screen in the order supplies the origin, so its own rectangle starts at (0, 0) and a
  // screen to its left has negative coordinates: with the primary's corner at x = 1920, one
  // spanning 0 to 1920 becomes -1920 to 0.
  const Rect& origin = screens[order.front()].geometry;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const ScreenInfo& s = screens[order[k]];
    DisplayDevice d;
    d.name = s.name;
    d.attachedToDesktop = true;
    d.primary = k == 0;
    d.mirroring = false;
    d.desktopRect = {s.geometry.left - origin.left, s.geometry.top - origin.top, s.geometry.right - origin.left,
                     s.geometry.bottom - origin.top};
    d.bitsPerPixel = bitsPerPixelForDepth(s.depth);
    // Some drivers report 0 (or nonsense): the frame then takes the usual rate.
    const bool plausible = std::isfinite(s.refreshRate) && s.refreshRate >= 1 && s.refreshRate <= 1000;
    d.refreshRate = plausible ? static_cast<int>(std::lround(s.refreshRate)) : 60;
    d.scale = std::isfinite(s.scale) && s.scale > 0 ? s.scale : 1.0;
    devices.push_back(std::move(d));
  }
  return devices;
}

// Example: for a screen {1920, 0, 4480, 1440} of scale 2, native {2120, 100, 2920, 700} has its
// logical corner at (1920 + 200 / 2, 100 / 2) = (2020, 50). That lies inside the logical {1920, 0,
// 3200, 720}, so the result is {2020, 50, 2420, 350}.
Rect logicalPlacement(const Rect& native, const std::vector<ScreenInfo>& screens,
                      std::size_t fallback) {
  // Qt's logical rectangle of a screen: its own corner, its size over its ratio.
  const auto logicalOf = [](const ScreenInfo& s) {
    return Rect{s.geometry.left, s.geometry.top,
                s.geometry.left + scaled(s.geometry.width(), s.scale),
                s.geometry.top + scaled(s.geometry.height(), s.scale)};
  };
  const auto cornerBy = [&](const ScreenInfo& s) {
    return std::pair{s.geometry.left + scaled(native.left - s.geometry.left, s.scale),
                     s.geometry.top + scaled(native.top - s.geometry.top, s.scale)};
  };
  const ScreenInfo* by = fallback < screens.size() ? &screens[fallback] : nullptr;
  for (const ScreenInfo& s : screens) {
    // Written as a negation so that a NaN scale is skipped along with zero and negative ones,
    // before anything is divided by it.
    if (!(s.scale > 0)) continue;
    const auto [x, y] = cornerBy(s);
    const Rect l = logicalOf(s);
    // Right and bottom edges are exclusive, so a corner on the border of two adjoining screens
    // belongs to just one.
    if (l.left <= x && x < l.right && l.top <= y && y < l.bottom) {
      by = &s;
      break;
    }
  }
  if (by == nullptr || !(by->scale > 0)) return native;
  const auto [x, y] = cornerBy(*by);
  return {x, y, x + scaled(native.width(), by->scale), y + scaled(native.height(), by->scale)};
}

ScreenList::ScreenList(std::function<void()> changed) : changed_(std::move(changed)) {
  auto* app = qGuiApp;
  // screenAdded tells only of later arrivals, so the screens already connected are watched here.
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
    watch(screen);
    changed_();
  });
  connect(app, &QGuiApplication::screenRemoved, this, [this](QScreen* screen) {
    // QScreen pointers are the keys: a later screen allocated at the same address must not inherit
    // this handle.
    handles_.erase(screen);
    changed_();
  });
  connect(app, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { changed_(); });
}

void ScreenList::watch(QScreen* screen) {
  connect(screen, &QScreen::geometryChanged, this, [this](const QRect&) { changed_(); });
  // The scale follows the logical resolution (Xft.dpi on X).
  connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this](qreal) { changed_(); });
}

// Numbers start at 1, leaving 0 for monitorFromRect to mean no match, and are not reused after a
// screen goes.
std::uintptr_t ScreenList::handleOf(QScreen* screen) const {
  auto [it, inserted] = handles_.try_emplace(screen, nextHandle_);
  if (inserted) ++nextHandle_;
  return it->second;
}

std::vector<ScreenList::Entry> ScreenList::entries() const {
  const QList<QScreen*> screens = QGuiApplication::screens();
  const QScreen* primary = QGuiApplication::primaryScreen();
  std::vector<ScreenInfo> infos;
  for (QScreen* s : screens) infos.push_back(infoOf(*s, s == primary));
  const std::vector<std::size_t> order = screenOrder(infos);
  const std::vector<DisplayDevice> devices = displayDevicesFrom(infos);
  std::vector<Entry> out;
  // `order` indexes `screens`, while `devices` is already in that order and goes by k.
  for (std::size_t k = 0; k < order.size(); ++k) out.push_back({screens[order[k]], devices[k], handleOf(screens[order[k]])});
  return out;
}

std::vector<DisplayDevice> ScreenList::devices() const {
  std::vector<DisplayDevice> out;
  for (Entry& e : entries()) out.push_back(std::move(e.device));
  return out;
}

// The rectangle must equal a device's exactly; overlap is not enough. Where screens share a
// rectangle, the first in the frame's order wins.
std::uintptr_t ScreenList::monitorFromRect(const Rect& rect) const {
  for (const Entry& e : entries())
    if (e.device.desktopRect == rect) return e.monitor;
  return 0;
}

Rect ScreenList::primaryRect() const {
  const std::vector<Entry> all = entries();
  return all.empty() ? Rect{} : all.front().device.desktopRect;
}

Rect ScreenList::primaryOnDesktop() const {
  const QScreen* primary = QGuiApplication::primaryScreen();
  return primary != nullptr ? deviceGeometry(*primary) : Rect{};
}

Rect ScreenList::logicalRectFor(const Rect& rect, const QScreen* own) const {
  const QList<QScreen*> screens = QGuiApplication::screens();
  const QScreen* primary = QGuiApplication::primaryScreen();
  const QScreen* fallback = own != nullptr ? own : primary;
  std::vector<ScreenInfo> infos;
  std::size_t fallbackIndex = 0;
  for (QScreen* s : screens) {
    // The index counts in Qt's order, the order of `infos` that logicalPlacement receives, not in
    // screenOrder's.
    if (s == fallback) fallbackIndex = infos.size();
    infos.push_back(infoOf(*s, s == primary));
  }
  const Rect origin = primaryOnDesktop();
  const Rect native{rect.left + origin.left, rect.top + origin.top, rect.right + origin.left,
                    rect.bottom + origin.top};
  return logicalPlacement(native, infos, fallbackIndex);
}

}  // namespace marivelle::platform
