/*
 * Brings up an X server, a compositing manager if asked for, and a QApplication before the tests
 * run, and takes them down in reverse order. Setup leaves its result in file-level pointers that
 * testDisplay() reads, so a failed start shows up as a null display with a reason, on which tests
 * can skip. X errors are picked out of Qt's event stream into a list under a mutex, and
 * takeXErrors() empties it.
 */
#include "tests/e2e/backend/x_application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <xcb/xcb.h>

#include "harness/x_display.h"

namespace marivelle::e2e {

using namespace harness;

namespace {

std::unique_ptr<VirtualDisplay> display;
std::unique_ptr<ChildProcess> compositor;
std::string noDisplayReason;

// Exactly "1" counts as yes; an unset variable, an empty one or "true" is no.
bool environmentSays(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string(value) == "1";
}

std::unique_ptr<ChildProcess> startCompositor(const std::string& name, std::string* why) {
  const std::string program = findInPath("xcompmgr");
  if (program.empty()) {
    *why = "xcompmgr is not installed";
    return nullptr;
  }
  auto child = ChildProcess::start(program, {}, {{"DISPLAY", name}});
  // A started process may not be managing windows yet, so this polls the server until it is.
  if (!child || !waitUntil([&] { return compositingManagerRuns(name); }, 30s)) {
    *why = "the compositing manager did not start";
    return nullptr;
  }
  return child;
}
std::mutex errorsMutex;
std::vector<std::string> errors;

// X errors reach Qt as events with response type 0; Qt only mentions them in its debug
// output, so they are taken here, on their way to it.
class XErrorRecorder final : public QAbstractNativeEventFilter {
 public:
  // Returns false on each path, so Qt still handles the event; this filter just takes notes.
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t" || message == nullptr) return false;
    const auto* event = static_cast<const xcb_generic_error_t*>(message);
    if (event->response_type != 0) return false;
    // Qt gives a window the focus when it hears that the window was mapped; a test that
    // unmaps it meanwhile makes that fail. Nothing of ours asks for the focus.
    if (event->major_code == XCB_SET_INPUT_FOCUS) return false;
    std::lock_guard lock(errorsMutex);
    errors.push_back("X error " + std::to_string(event->error_code) + " of request " +
                     std::to_string(event->major_code) + "." + std::to_string(event->minor_code) + " on 0x" +
                     QByteArray::number(event->resource_id, 16).toStdString());
    return false;
  }
};

class XApplication : public ::testing::Environment {
 public:
  void SetUp() override {
    display = VirtualDisplay::start(&noDisplayReason, kScreenWidth, kScreenHeight,
                                    serverWithoutSharedMemory() ? std::vector<std::string>{"-extension", "MIT-SHM"}
                                                                : std::vector<std::string>{});
    if (!display) return;
    if (compositorWanted()) {
      compositor = startCompositor(display->name(), &noDisplayReason);
      if (!compositor) {
        // Without the display testDisplay() gives null, so tests skip with the compositor's reason
        // instead of running uncomposited.
        display.reset();
        return;
      }
    }
    ::setenv("DISPLAY", display->name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    // Qt picks its platform and display in this constructor, so the environment must be set before
    // it.
    app_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setQuitOnLastWindowClosed(false);
    app_->installNativeEventFilter(&recorder_);
  }
  void TearDown() override {
    if (app_) app_->removeNativeEventFilter(&recorder_);
    // Qt must close its connection while the server still runs.
    app_.reset();
    compositor.reset();
    display.reset();
  }

 private:
  // QApplication keeps references to argc and argv, so they are members declared before app_ and
  // outlive it.
  int argc_ = 1;
  char name_[16] = "x11_backend";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
  XErrorRecorder recorder_;
};

// Runs during static initialisation, before the tests start; googletest owns and deletes the
// environment.
const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new XApplication);

}  // namespace

const VirtualDisplay* testDisplay(std::string* why) {
  if (!display && why != nullptr) *why = noDisplayReason;
  return display.get();
}

bool serverWithoutSharedMemory() { return environmentSays("MARIVELLE_E2E_WITHOUT_SHM"); }

bool compositorWanted() { return environmentSays("MARIVELLE_E2E_COMPOSITOR"); }

std::vector<std::string> takeXErrors() {
  std::lock_guard lock(errorsMutex);
  std::vector<std::string> out;
  out.swap(errors);
  return out;
}

// Events are handled and the condition checked at least once, even with a bound of zero.
bool pumpUntil(const std::function<bool()>& condition, Milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
}

}  // namespace marivelle::e2e
