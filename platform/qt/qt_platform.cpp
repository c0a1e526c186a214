#include "platform/qt/qt_platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QtGlobal>
#include <xcb/xcb.h>

#include "platform/qt/qt_session_watch.h"
#include "platform/qt/qt_suspend_watch.h"
#include "platform/qt/qt_window_system.h"

namespace marivelle::platform {
namespace {

constexpr std::size_t kMaxDisplayName = 200;

bool nonEmpty(const char* value) { return value != nullptr && *value != '\0'; }

// Qt's warnings are diagnostics: nobody sees them unless MARIVELLE_DEBUG=1 asks.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  static const bool debug = [] {
    const char* value = std::getenv("MARIVELLE_DEBUG");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  if (debug || type == QtFatalMsg) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

}  // namespace

struct QtPlatformFactory {
  static std::unique_ptr<QtPlatform> make(const char* programName) {
    std::unique_ptr<QtPlatform> p(new QtPlatform());
    if (QApplication::instance() == nullptr) {
      p->programName_ = nonEmpty(programName) ? programName : "marivelle";
      p->argv_[0] = p->programName_.data();
      p->ownApplication_ = std::make_unique<QApplication>(p->argc_, p->argv_);
      // The program ends when it says so, not when its last window closes.
      QApplication::setQuitOnLastWindowClosed(false);
    }
    p->windows_ = std::make_unique<QtWindowSystem>();
    p->session_ = SessionWatch::install(*p->windows_);
    p->suspend_ = SuspendWatch::install(*p->windows_);
    return p;
  }
};

QtPlatform::~QtPlatform() {
  suspend_.reset();
  session_.reset();
  windows_.reset();
  ownApplication_.reset();
}

std::string missingDisplayReason(const std::function<const char*(const char*)>& getenv) {
  const char* platform = getenv("QT_QPA_PLATFORM");
  const char* display = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  if (!nonEmpty(platform) && !nonEmpty(display) && !nonEmpty(wayland))
    return "marivelle: no display found (DISPLAY is not set); try: xvfb-run -a ./run";
  // Qt would go for X here and abort when the server does not answer: ask it first.
  const bool x11 = nonEmpty(platform) ? std::strncmp(platform, "xcb", 3) == 0 : !nonEmpty(wayland);
  if (x11 && nonEmpty(display)) {
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed) {
      std::string name;
      for (const char* c = display; *c != '\0' && name.size() < kMaxDisplayName; ++c)
        name.push_back(*c >= 0x20 && *c < 0x7F ? *c : '?');
      return "marivelle: cannot open display " + name;
    }
  }
  return {};
}

QtPlatformResult createQtPlatform(int& argc, char** argv) {
  QtPlatformResult result;
  result.error = missingDisplayReason([](const char* name) { return std::getenv(name); });
  if (!result.error.empty()) return result;
  qInstallMessageHandler(quietMessages);
  // Message boxes and the saver's windows are widgets: an application object that cannot
  // show widgets (made by someone before us) will not do.
  if (QCoreApplication::instance() != nullptr && qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    result.error = "marivelle: the Qt application object cannot show widgets";
    return result;
  }
  result.platform = QtPlatformFactory::make(argc > 0 && argv != nullptr ? argv[0] : nullptr);
  return result;
}

}  // namespace marivelle::platform
