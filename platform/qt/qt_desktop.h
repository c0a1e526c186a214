#pragma once
// Desktop mode's services on the real desktop: on X, a connection of their own to the
// server with the overlay and the root window's background on it, its events taken as soon
// as they come; on any other platform of Qt's (Wayland) none, and desktop mode cannot be
// shown.

#include <iosfwd>
#include <memory>

#include "platform/desktop.h"
#include "platform/overlay.h"

class QSocketNotifier;

namespace marivelle::platform {

class QtWindowSystem;

namespace x11 {
class DesktopOverlayDisplay;
class OwnConnection;
class RootBackground;
}  // namespace x11

class QtDesktop {
 public:
  // After the Qt platform is up; `windows` says where the primary screen lies on the root
  // window, and outlives us.
  // Why desktop mode cannot be shown goes to `diagnostics` only when `desktopModeAsked`: a
  // run in window mode has nothing to hear of it (the program says so itself should the
  // user ask for desktop mode later).
  QtDesktop(QtWindowSystem& windows, std::ostream* diagnostics, bool desktopModeAsked);
  ~QtDesktop();
  QtDesktop(const QtDesktop&) = delete;
  QtDesktop& operator=(const QtDesktop&) = delete;

  // Null where desktop mode cannot be shown.
  OverlayDisplay* overlay();
  DesktopBackground* desktop();

 private:
  std::unique_ptr<x11::OwnConnection> connection_;
  std::unique_ptr<x11::DesktopOverlayDisplay> overlay_;
  std::unique_ptr<x11::RootBackground> background_;
  std::unique_ptr<QSocketNotifier> events_;
};

}  // namespace marivelle::platform
