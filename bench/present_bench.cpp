// Presenting one finished frame on X, from the back buffer to the server having taken it,
// at 1920 x 1080 and 3840 x 2160: from memory the window lent the device (one MIT-SHM put
// and the round trip that says it was read), from memory of the device's own (copied once
// into Qt's image of the window, flushed, and a round trip), and a plain memcpy of the same
// frame in the same run to compare them with. Runs on a private Xvfb it starts itself; with
// none to be had every case is skipped with the reason.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include "bench/repetitions.h"
#include "gfx/pixel_memory.h"
#include "harness/x_display.h"
#include "platform/qt/qt_window_system.h"

namespace marivelle {
namespace {

using platform::QtWindowSystem;
using platform::WindowHandle;

struct Size {
  int width, height;
};
constexpr Size kSizes[] = {{1920, 1080}, {3840, 2160}};

struct Desktop {
  std::unique_ptr<harness::VirtualDisplay> display;
  std::unique_ptr<QApplication> app;
  std::unique_ptr<QtWindowSystem> windows;
  std::string missing;  // why there is none
  int argc = 1;
  char name[16] = "present_bench";
  char* argv[2] = {name, nullptr};
};
Desktop desktop;

void fill(std::uint8_t* bits, int pitch, const Size& size) {
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      const std::uint32_t pixel = 0xFF000000u | static_cast<std::uint32_t>((x * 7) ^ (y * 13)) * 0x010307u;
      std::memcpy(bits + static_cast<std::ptrdiff_t>(y) * pitch + 4 * x, &pixel, 4);
    }
}

// A shown popup of the frame's size and the memory it lent, made once per size: the
// benchmark functions run once per repetition and must all find the same thing.
struct Popup {
  WindowHandle window = 0;
  std::shared_ptr<platform::SharedFrame> frame;
  bool ready = false;

  platform::Presenter& presenter() const { return *desktop.windows->presenter(window); }
};

Popup& popupOf(const Size& size) {
  static std::map<std::pair<int, int>, Popup> popups;
  Popup& popup = popups[{size.width, size.height}];
  if (popup.window != 0) return popup;
  popup.window = desktop.windows->createPopupWindow("bench", {0, 0, size.width, size.height}, {});
  desktop.windows->showWindow(popup.window, true);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!desktop.windows->saverWindow(popup.window)->isExposed() && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  popup.ready = desktop.windows->saverWindow(popup.window)->isExposed();
  popup.frame = popup.presenter().shareFrame(size.width, size.height, gfx::PixelMemory::pitchFor(size.width, 4));
  if (popup.frame) fill(popup.frame->bits(), popup.frame->pitch(), size);
  return popup;
}

bool skipped(benchmark::State& state) {
  if (desktop.windows) return false;
  state.SkipWithError(("no X server for the benchmark: " + desktop.missing).c_str());
  return true;
}

void presentShared(benchmark::State& state, Size size) {
  if (skipped(state)) return;
  Popup& popup = popupOf(size);
  platform::SharedFrame* frame = popup.frame.get();
  if (!popup.ready || frame == nullptr) {
    state.SkipWithError("the window lent no memory");
    return;
  }
  for (auto _ : state) {
    if (!popup.presenter().present(frame->bits(), frame->pitch(), size.width, size.height)) {
      state.SkipWithError("present failed");
      break;
    }
    frame->waitUntilRead();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{size.width} * size.height * 4);
}

void presentCopied(benchmark::State& state, Size size) {
  if (skipped(state)) return;
  Popup& popup = popupOf(size);
  if (!popup.ready) {
    state.SkipWithError("the window was never shown");
    return;
  }
  const int pitch = gfx::PixelMemory::pitchFor(size.width, 4);
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(pitch) * size.height);
  fill(frame.data(), pitch, size);
  xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
  for (auto _ : state) {
    if (!popup.presenter().present(frame.data(), pitch, size.width, size.height)) {
      state.SkipWithError("present failed");
      break;
    }
    // Until the server has taken it, as waitUntilRead() waits on the other path.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{size.width} * size.height * 4);
}

void copyFrame(benchmark::State& state, Size size) {
  const std::size_t bytes = static_cast<std::size_t>(gfx::PixelMemory::pitchFor(size.width, 4)) * size.height;
  std::vector<std::uint8_t> from(bytes, 0x5A), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{size.width} * size.height * 4);
}

void registerAll() {
  for (const Size& size : kSizes) {
    const std::string tail = "/" + std::to_string(size.width) + "x" + std::to_string(size.height);
    benchmark::RegisterBenchmark(("present/shared" + tail).c_str(), presentShared, size)->Apply(bench::fastestOfSeven);
    benchmark::RegisterBenchmark(("present/copied" + tail).c_str(), presentCopied, size)->Apply(bench::fastestOfSeven);
    benchmark::RegisterBenchmark(("memcpy" + tail).c_str(), copyFrame, size)->Apply(bench::fastestOfSeven);
  }
}

void startDesktop() {
  desktop.display = harness::VirtualDisplay::start(&desktop.missing, 3840, 2160);
  if (!desktop.display) return;
  ::setenv("DISPLAY", desktop.display->name().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::unsetenv("WAYLAND_DISPLAY");
  desktop.app = std::make_unique<QApplication>(desktop.argc, desktop.argv);
  desktop.windows = std::make_unique<QtWindowSystem>();
}

}  // namespace
}  // namespace marivelle

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  marivelle::startDesktop();
  marivelle::registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  marivelle::desktop.windows.reset();
  marivelle::desktop.app.reset();
  marivelle::desktop.display.reset();
  return 0;
}
