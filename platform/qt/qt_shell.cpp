#include "platform/qt/qt_shell.h"

#include <cmath>
#include <iostream>

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

#include "platform/qt/qt_program_icon.h"

namespace marivelle::platform {
namespace {

constexpr const char* kNoHost =
    "marivelle: no status-area host is running; the tray icon is not shown until one starts";

// The screens' device-pixel rectangles are their logical geometry scaled by their own
// pixel ratio, as the screen list reports them; a point is converted by the ratio of the
// screen it lies on (the primary one for a point on none).
double ratioAtDevicePoint(Point at) {
  for (const QScreen* screen : QGuiApplication::screens()) {
    const double ratio = screen->devicePixelRatio();
    const QRect g = screen->geometry();
    const double left = g.x() * ratio, top = g.y() * ratio;
    if (at.x >= left && at.y >= top && at.x < left + g.width() * ratio &&
        at.y < top + g.height() * ratio)
      return ratio;
  }
  const QScreen* primary = QGuiApplication::primaryScreen();
  return primary != nullptr ? primary->devicePixelRatio() : 1.0;
}

double ratioAtLogicalPoint(QPoint at) {
  const QScreen* screen = QGuiApplication::screenAt(at);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->devicePixelRatio() : 1.0;
}

}  // namespace

QtShell::QtShell(WindowSystem& windows) : QtShell(windows, std::cerr) {}

QtShell::QtShell(WindowSystem& windows, std::ostream& errors)
    : windows_(windows), errors_(errors), programIcon_(programIcon()) {}

QtShell::~QtShell() {
  delete menu_.data();
  icons_.clear();
}

bool QtShell::trayAvailable() const {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtShell::addTrayIcon(WindowHandle owner, std::uint32_t id, const std::string& tip) {
  if (trayIcon(owner, id) != nullptr) return;
  auto icon = std::make_unique<QSystemTrayIcon>(programIcon_);
  icon->setToolTip(QString::fromUtf8(tip.data(), static_cast<qsizetype>(tip.size())));
  // Qt reports a left press as Trigger and a right click as a request for the context
  // menu; the program shows its menu itself, when it has heard of the click.
  QObject::connect(
      icon.get(), &QSystemTrayIcon::activated,
      [&windows = windows_, owner, id](QSystemTrayIcon::ActivationReason reason) {
        std::uint32_t mouse = 0;
        if (reason == QSystemTrayIcon::Trigger)
          mouse = kWmLButtonDown;
        else if (reason == QSystemTrayIcon::Context)
          mouse = kWmRButtonUp;
        else
          return;
        windows.postMessage({owner, kWmTrayNotify, id, static_cast<std::intptr_t>(mouse)});
      });
  if (!toldNoHost_ && !trayAvailable()) {
    errors_ << kNoHost << std::endl;
    toldNoHost_ = true;
  }
  // Shown even without a host: Qt docks it as soon as one starts.
  icon->show();
  icons_.push_back({owner, id, std::move(icon)});
}

void QtShell::removeTrayIcon(WindowHandle owner, std::uint32_t id) {
  std::erase_if(icons_, [&](const Icon& icon) { return icon.owner == owner && icon.id == id; });
}

Point QtShell::cursorPosition() const {
  const QPoint logical = QCursor::pos();
  const double ratio = ratioAtLogicalPoint(logical);
  return {static_cast<int>(std::lround(logical.x() * ratio)),
          static_cast<int>(std::lround(logical.y() * ratio))};
}

void QtShell::trackPopupMenu(const std::vector<MenuItem>& items, Point at, WindowHandle owner) {
  if (menu_ != nullptr) {
    menu_->close();
    menu_->deleteLater();
  }
  auto* menu = new QMenu();
  for (const MenuItem& item : items) {
    QAction* action = menu->addAction(
        QString::fromUtf8(item.text.data(), static_cast<qsizetype>(item.text.size())));
    const std::uint16_t command = item.command;
    QObject::connect(action, &QAction::triggered, [&windows = windows_, owner, command] {
      windows.postMessage({owner, kWmCommand, command, 0});
    });
  }
  // The menu lives until it closes, whichever way; the chosen item's signal comes after
  // the menu has hidden itself, and the deletion waits for the event loop.
  QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
  const double ratio = ratioAtDevicePoint(at);
  const QPoint corner(static_cast<int>(std::lround(at.x / ratio)),
                      static_cast<int>(std::lround(at.y / ratio)));
  const QSize size = menu->sizeHint();
  menu->popup(corner - QPoint(size.width(), size.height()));
  menu_ = menu;
}

QSystemTrayIcon* QtShell::trayIcon(WindowHandle owner, std::uint32_t id) const {
  for (const Icon& icon : icons_)
    if (icon.owner == owner && icon.id == id) return icon.icon.get();
  return nullptr;
}

QMenu* QtShell::openMenu() const {
  return menu_ != nullptr && menu_->isVisible() ? menu_.data() : nullptr;
}

}  // namespace marivelle::platform
