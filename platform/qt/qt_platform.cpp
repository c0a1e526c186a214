#include "platform/qt/qt_platform.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string_view>

#include "platform/posix/session_signals.h"
#include "platform/qt/qt_power_watch.h"
#include "platform/qt/qt_program_icon.h"
#include "platform/qt/qt_session_watch.h"
#include "platform/qt/qt_suspend_watch.h"
#include "platform/qt/qt_window_system.h"

namespace marivelle::platform {
namespace {

constexpr std::size_t kMaxDisplayName = 200;
constexpr std::size_t kMaxPlatforms = 8;
constexpr int kConnectAttempts = 3;
constexpr std::string_view kNoDisplay = "no display found (DISPLAY is not set)";
constexpr std::string_view kTryVirtualDisplay = "; try: xvfb-run -a marivelle";
constexpr std::string_view kProgramName = "marivelle";

bool nonEmpty(const char* value) { return value != nullptr && *value != '\0'; }

// Names from the environment go to a terminal: no control characters, no endless lines.
std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, kMaxDisplayName)) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  return out;
}

// While Qt starts, the line to end the process with if it gives up; null at any other time.
std::atomic<const std::string*> startFailure{nullptr};
// Where Qt's own warnings go: nowhere unless diagnostics were asked for.
std::atomic<std::ostream*> qtDiagnostics{nullptr};

class StartGuard {
 public:
  explicit StartGuard(std::string line) : line_(std::move(line)) { startFailure.store(&line_); }
  ~StartGuard() { startFailure.store(nullptr); }
  StartGuard(const StartGuard&) = delete;
  StartGuard& operator=(const StartGuard&) = delete;

 private:
  const std::string line_;
};

// Qt's warnings are diagnostics: nobody sees them unless they were asked for. A fatal
// message while the application object is being made means Qt found no platform it could
// start; it would abort with advice meant for whoever packaged it, so the user gets our one
// line and the exit code of any other start-up failure instead. The process is ended on the
// spot: Qt is half made, and nothing of ours is open yet that would need closing.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtFatalMsg) {
    if (const std::string* line = startFailure.load()) {
      std::fprintf(stderr, "%s\n", line->c_str());
      std::fflush(nullptr);
      std::_Exit(1);
    }
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return;
  }
  if (std::ostream* out = qtDiagnostics.load()) *out << text.toLocal8Bit().constData() << "\n" << std::flush;
}

// A connection the server accepts just as its last client leaves is closed again by the
// reset that follows; the server takes the next one once the reset is done.
xcb_connection_t* connectToX(const char* display) {
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(connection) == 0) return connection;
    xcb_disconnect(connection);
  }
  return nullptr;
}

}  // namespace

struct QtPlatformFactory {
  static std::unique_ptr<QtPlatform> make(std::string failureLine,
                                          std::unique_ptr<SessionSignals> caught) {
    std::unique_ptr<QtPlatform> p(new QtPlatform());
    if (QApplication::instance() == nullptr) {
      // Qt names the windows' class after its argv[0] and the application name: task bars
      // and docks match both against the desktop entry, so both are the program's name
      // whatever path or link started it.
      p->programName_ = std::string(kProgramName);
      p->argv_[0] = p->programName_.data();
      QCoreApplication::setApplicationName(
          QString::fromLatin1(kProgramName.data(), kProgramName.size()));
      QGuiApplication::setDesktopFileName(
          QString::fromLatin1(kProgramName.data(), kProgramName.size()));
      {
        const StartGuard guard(std::move(failureLine));
        p->ownApplication_ = std::make_unique<QApplication>(p->argc_, p->argv_);
      }
      // The program ends when it says so, not when its last window closes.
      QApplication::setQuitOnLastWindowClosed(false);
      // Every window of the program, the message boxes among them, shows its icon.
      QApplication::setWindowIcon(programIcon());
    }
    p->windows_ = std::make_unique<QtWindowSystem>();
    p->session_ = SessionWatch::install(*p->windows_, std::move(caught));
    p->suspend_ = SuspendWatch::install(*p->windows_);
    p->power_ = PowerWatch::install(*p->windows_);
    return p;
  }
};

PowerStatus* QtPlatform::power() {
  return power_.get();
}

QtPlatform::~QtPlatform() {
  power_.reset();
  suspend_.reset();
  session_.reset();
  windows_.reset();
  ownApplication_.reset();
}

std::vector<std::string> platformsQtTries(const GetEnvironment& getenv) {
  std::vector<std::string> out;
  const auto add = [&out](std::string_view name) {
    // "xcb:option=value" names the plugin before the colon.
    name = name.substr(0, name.find(':'));
    if (name.empty() || out.size() == kMaxPlatforms) return;
    for (const std::string& known : out)
      if (known == name) return;
    out.emplace_back(name);
  };
  const char* named = getenv("QT_QPA_PLATFORM");
  if (nonEmpty(named)) {
    std::string_view list(named);
    for (std::size_t at = 0; at <= list.size();) {
      const std::size_t end = std::min(list.find(';', at), list.size());
      add(list.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }
  const char* session = getenv("XDG_SESSION_TYPE");
  if (nonEmpty(getenv("WAYLAND_DISPLAY")) || (session != nullptr && std::strcmp(session, "wayland") == 0))
    add("wayland");
  add("xcb");
  return out;
}

bool qtPlatformPluginInstalled(std::string_view name) {
  const QDir plugins(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
  const QString pattern = QStringLiteral("libq") +
                          QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
                          QStringLiteral("*.so");
  return !plugins.entryList({pattern}, QDir::Files).isEmpty();
}

std::string platformFailureReason(const GetEnvironment& getenv, const PluginInstalled& installed) {
  const std::vector<std::string> platforms = platformsQtTries(getenv);
  if (platforms.empty()) return "marivelle: QT_QPA_PLATFORM names no Qt platform";
  std::string line = "marivelle: ";
  bool noDisplay = false;
  for (const std::string& name : platforms) {
    if (&name != &platforms.front()) line += "; ";
    const bool wayland = name.starts_with("wayland");
    if ((name == "xcb" || wayland) && installed && !installed(name)) {
      // The display may be fine: what is missing is the part of Qt that talks to it.
      line += wayland ? "Qt's Wayland platform is not installed (Debian: qt6-wayland)"
                      : "Qt's X11 platform is not installed (Debian: qt6-qpa-plugins)";
      continue;
    }
    if (name == "xcb") {
      const char* display = getenv("DISPLAY");
      noDisplay = noDisplay || !nonEmpty(display);
      line += nonEmpty(display) ? "cannot open display " + printable(display) : std::string(kNoDisplay);
    } else if (name.starts_with("wayland")) {
      const char* display = getenv("WAYLAND_DISPLAY");
      line += "cannot connect to Wayland display " + printable(nonEmpty(display) ? display : "wayland-0");
    } else {
      line += "the Qt platform \"" + printable(name) + "\" cannot be started";
    }
  }
  if (noDisplay) line += kTryVirtualDisplay;
  return line;
}

std::string x11FailureReason(const GetEnvironment& getenv, std::string_view what,
                             std::string_view hint) {
  const char* display = getenv("DISPLAY");
  std::string line = "marivelle: " + printable(what) + " needs X11, and ";
  line += nonEmpty(display) ? "display " + printable(display) + " cannot be opened"
                            : "DISPLAY is not set";
  if (!hint.empty()) line += "; " + printable(hint);
  return line;
}

DisplayCheck::DisplayCheck(const GetEnvironment& getenv) {
  const std::vector<std::string> platforms = platformsQtTries(getenv);
  if (platforms.empty() || platforms.front() != "xcb") return;
  // With another platform to fall back on, Qt is left to find out for itself.
  const bool xAlone = platforms.size() == 1;
  const char* display = getenv("DISPLAY");
  if (!nonEmpty(display)) {
    if (xAlone) reason_ = "marivelle: " + std::string(kNoDisplay) + std::string(kTryVirtualDisplay);
    return;
  }
  connection_ = connectToX(display);
  if (connection_ == nullptr && xAlone) reason_ = "marivelle: cannot open display " + printable(display);
}

DisplayCheck::~DisplayCheck() { release(); }

void DisplayCheck::release() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
  connection_ = nullptr;
}

QtPlatformResult createQtPlatform(int&, char**, std::ostream* diagnostics,
                                  std::unique_ptr<SessionSignals> caught,
                                  const QtPlatformOptions& options) {
  const GetEnvironment getenv = [](const char* name) -> const char* { return std::getenv(name); };
  QtPlatformResult result;
  const bool xOnly = !options.needsX11.empty();
  // Windows of other programs, the root window and the desktop background are X11's: a
  // Wayland session's own platform could reach none of them.
  if (xOnly) qputenv("QT_QPA_PLATFORM", "xcb");
  const auto failure = [&] {
    return xOnly ? x11FailureReason(getenv, options.needsX11, options.x11Hint)
                 : platformFailureReason(getenv, qtPlatformPluginInstalled);
  };
  DisplayCheck display(getenv);
  if (!display.reason().empty()) {
    result.error = xOnly ? failure() : display.reason();
    return result;
  }
  qtDiagnostics.store(diagnostics);
  qInstallMessageHandler(quietMessages);
  // Message boxes and the saver's windows are widgets: an application object that cannot
  // show widgets (made by someone before us) will not do.
  if (QCoreApplication::instance() != nullptr && qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    result.error = "marivelle: the Qt application object cannot show widgets";
    return result;
  }
  result.platform = QtPlatformFactory::make(failure(), std::move(caught));
  // Qt's own connection is up now.
  display.release();
  return result;
}

}  // namespace marivelle::platform
