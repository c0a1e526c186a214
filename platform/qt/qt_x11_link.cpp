/*
 * Wraps the running Qt application's XCB connection in one shared link, made on first demand and
 * handed to later callers until a post routine cuts it.
 */
#include "platform/qt/qt_x11_link.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

namespace marivelle::platform {
namespace {

std::shared_ptr<x11::DisplayLink>& currentLink() {
  static std::shared_ptr<x11::DisplayLink> link;
  return link;
}

// Runs while the application object is being destroyed, before Qt closes its connection.
void cutLink() {
  if (std::shared_ptr<x11::DisplayLink>& link = currentLink()) {
    // Holders may keep the link after the reset below, so it must be told that the connection is
    // going.
    link->cut();
    link.reset();
  }
}

}  // namespace

std::shared_ptr<x11::DisplayLink> qtDisplayLink() {
  std::shared_ptr<x11::DisplayLink>& link = currentLink();
  if (link) return link;
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) return nullptr;
  link = std::make_shared<x11::DisplayLink>(connection);
  qAddPostRoutine(cutLink);
  return link;
}

}  // namespace marivelle::platform
