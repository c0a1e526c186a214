#pragma once
// The real desktop: the Qt application object and the services made on it (the window
// system, the session's end requests, the suspend notification). One per process.

#include <functional>
#include <memory>
#include <string>

class QApplication;

namespace marivelle::platform {

class QtWindowSystem;
class SessionWatch;
class SuspendWatch;

class QtPlatform {
 public:
  ~QtPlatform();
  QtPlatform(const QtPlatform&) = delete;
  QtPlatform& operator=(const QtPlatform&) = delete;

  QtWindowSystem& windows() { return *windows_; }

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
};

struct QtPlatformResult {
  std::unique_ptr<QtPlatform> platform;
  std::string error;  // one line for the user when there is no platform
};

// Creates the application (or uses the one that exists) and the services. Without a
// display, or with one that cannot be reached, it returns the reason instead of letting Qt
// abort the process. Only argv[0] is handed to Qt: the rest is the program's own command
// line, and a word in it such as "-platform" must not reconfigure or stop Qt.
QtPlatformResult createQtPlatform(int& argc, char** argv);

// Why no Qt platform can be had with this environment, or empty when one can be tried.
std::string missingDisplayReason(const std::function<const char*(const char*)>& getenv);

}  // namespace marivelle::platform
