#pragma once
// The real desktop: the Qt application object and the services made on it (the window
// system, the session's end requests, the suspend notification, the power supply). One per
// process.

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/session_signals.h"
#include "platform/power.h"

class QApplication;
struct xcb_connection_t;

namespace marivelle::platform {

class PowerWatch;
class QtWindowSystem;
class SessionWatch;
class SuspendWatch;

class QtPlatform {
 public:
  ~QtPlatform();
  QtPlatform(const QtPlatform&) = delete;
  QtPlatform& operator=(const QtPlatform&) = delete;

  QtWindowSystem& windows() { return *windows_; }
  // UPower's word on the battery; null without a system bus.
  PowerStatus* power();

 private:
  friend struct QtPlatformFactory;
  QtPlatform() = default;

  // QApplication keeps references to these for its whole life.
  int argc_ = 1;
  std::string programName_;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> ownApplication_;
  std::unique_ptr<QtWindowSystem> windows_;
  std::unique_ptr<SessionWatch> session_;
  std::unique_ptr<SuspendWatch> suspend_;
  std::unique_ptr<PowerWatch> power_;
};

struct QtPlatformOptions {
  // What of the program works only on X11 ("--root", "desktop mode"); empty when any Qt
  // platform serves. Qt is then held to X11 whatever the session offers, and the line for a
  // missing X display says what needed it. `x11Hint` follows that line when given.
  std::string needsX11;
  std::string x11Hint;
};

struct QtPlatformResult {
  std::unique_ptr<QtPlatform> platform;
  std::string error;  // one line for the user when there is no platform
};

// Creates the application (or uses the one that exists) and the services. Without a
// display, with one that cannot be reached, or when Qt gives up on every platform it tries,
// it returns (or prints, and ends the process with 1) one line naming what was tried,
// instead of letting Qt abort the process. No argument is handed to Qt: the command line is
// the program's own, and a word in it such as "-platform" must not reconfigure or stop Qt.
// Qt is given the program's name in their place: the application is "marivelle" for the
// desktop (its windows' WM_CLASS, its Wayland app id, the desktop entry it belongs to),
// however the binary was started.
// `caught` are the session's signals, caught since the very start of the process; the
// platform watches them from then on.
QtPlatformResult createQtPlatform(int& argc, char** argv, std::ostream* diagnostics = nullptr,
                                  std::unique_ptr<SessionSignals> caught = nullptr,
                                  const QtPlatformOptions& options = {});

using GetEnvironment = std::function<const char*(const char*)>;

// The platform plugins Qt goes through, in its order, with this environment: the names in
// QT_QPA_PLATFORM, or else the Wayland plugin first where a Wayland session is announced,
// then X.
std::vector<std::string> platformsQtTries(const GetEnvironment& getenv);

// Whether Qt has the platform plugin of this name installed.
using PluginInstalled = std::function<bool(std::string_view name)>;
bool qtPlatformPluginInstalled(std::string_view name);

// The line to end with when Qt could start none of them: the display or platform each was,
// or the plugin that is not installed (unset `installed`: every one is).
std::string platformFailureReason(const GetEnvironment& getenv,
                                  const PluginInstalled& installed = {});

// The line to end with when `what`, which works only on X11, finds no X display.
std::string x11FailureReason(const GetEnvironment& getenv, std::string_view what,
                             std::string_view hint = {});

// Asks, before Qt does, whether a Qt platform can be had with this environment. When Qt is
// about to go for X alone, the server is asked and the connection kept open until
// release(): an X server that resets when its last client leaves (Xvfb without -noreset,
// xvfb-run) would reset between our question and Qt's own connection, and take Qt's
// connection down while it is being set up.
class DisplayCheck {
 public:
  explicit DisplayCheck(const GetEnvironment& getenv);
  ~DisplayCheck();
  DisplayCheck(const DisplayCheck&) = delete;
  DisplayCheck& operator=(const DisplayCheck&) = delete;

  // One line for the user when no platform can be had; empty when one can be tried.
  const std::string& reason() const { return reason_; }
  bool holdsConnection() const { return connection_ != nullptr; }
  // Once Qt has its own connection, ours can go without leaving the server clientless.
  void release();

 private:
  std::string reason_;
  xcb_connection_t* connection_ = nullptr;
};

}  // namespace marivelle::platform
