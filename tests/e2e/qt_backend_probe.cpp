// A stand-in for the saver that uses nothing but the Qt backend and the software device:
// "/s" or "/t" (or any other switch) shows the top-most popup with an animation, "/p <id>"
// draws the same into a foreign window. Esc, the window's end and the session's end
// requests finish with 0; P pauses and resumes. A second popup instance exits at once.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "gfx/direct3d.h"
#include "gfx/software_adapter.h"
#include "platform/posix/instance_marker.h"
#include "platform/posix/steady_clock.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_window_system.h"

namespace {

using namespace marivelle;
using platform::Message;
using platform::WindowHandle;

struct CommandLine {
  bool preview = false;
  WindowHandle parent = 0;
};

// The saver's grammar, enough of it: the first "/" or "-" switch; for "p" the first run of
// digits after it, in the same word or the next.
CommandLine parseCommandLine(int argc, char** argv) {
  // Joining the words with spaces makes "/p123", "/p 123" and "/p:123" read alike: each gives
  // parent 123.
  std::string text;
  for (int i = 1; i < argc; ++i) text += std::string(argv[i]) + " ";
  CommandLine line;
  const std::size_t slash = text.find_first_of("/-");
  if (slash == std::string::npos || slash + 1 >= text.size()) return line;
  if (std::tolower(static_cast<unsigned char>(text[slash + 1])) != 'p') return line;
  line.preview = true;
  // Without a digit the search gives npos, the loop does not run and the parent stays 0.
  std::size_t at = text.find_first_of("0123456789", slash + 2);
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    line.parent = line.parent * 10 + static_cast<WindowHandle>(text[at] - '0');
    // Tested after each digit, so the number stops growing just past the limit: 4294967295 is
    // kept, 4294967296 ends here.
    if (line.parent > 0xFFFFFFFFu) return {true, 0};  // no X id is that large
  }
  return line;
}

// Used for both creation and reset. The format matches the 32-bit pixels drawAndPresent() writes,
// and the lockable flag is what lets it lock the back buffer.
gfx::PresentParameters presentParameters() {
  gfx::PresentParameters p;
  p.backBufferFormat = gfx::Format::X8R8G8B8;
  p.swapEffect = gfx::SwapEffect::Copy;
  p.windowed = true;
  p.flags = gfx::kPresentFlagLockableBackBuffer;
  return p;
}

// Owns the window's run: loop() takes messages and calls step() when there are none, while
// dispatched messages come back through handle(). The window system is held by reference and must
// outlive the probe.
class Probe {
 public:
  explicit Probe(platform::QtWindowSystem& windows) : windows_(windows) {}

  int run(const CommandLine& line) {
    auto procedure = [this](const Message& m) { return handle(m); };
    // Over every screen, as the program's window mode is.
    const platform::Rect screen = windows_.screenArea();
    window_ = line.preview ? windows_.createChildWindow(line.parent, "Marivelle probe", procedure)
                           : windows_.createPopupWindow("Marivelle probe", screen, procedure);
    if (window_ == 0) {
      std::fprintf(stderr, "qt_backend_probe: no window to draw into\n");
      return 1;
    }
    const gfx::DisplayMode desktop{screen.width(), screen.height(), 60, gfx::Format::X8R8G8B8};
    gfx::Direct3D direct3d({gfx::softwareAdapter("primary", desktop, windows_.monitorFromRect(screen))});
    const gfx::Status created = direct3d.createDevice(
        0, gfx::DeviceType::Hal, windows_.presenter(window_),
        gfx::kCreateSoftwareVertexProcessing | gfx::kCreateMultithreaded, params_, &device_);
    // Not fatal: the loop still starts, so Esc works, and handle() and step() test device_ before
    // drawing.
    if (gfx::failed(created)) {
      windows_.paintErrorBox(window_, {0, 0, 300, 150}, "Could not create the Direct3D device.");
    }
    if (!line.preview) {
      windows_.showWindow(window_, true);
      windows_.setCursor(platform::CursorShape::Hidden);
    }
    return loop();
  }

 private:
  int loop() {
    Message m;
    // Set just before looping; otherwise the first step would add the counter's whole value to the
    // animation time.
    last_ = clock_.performanceCounter();
    for (;;) {
      // Waiting messages go first; a frame is drawn only once the queue is empty, at most about
      // 100 times a second.
      if (!windows_.peekMessage(&m, true)) {
        windows_.sleepMilliseconds(10);
        step();
        continue;
      }
      if (m.message == platform::kWmQuit) return static_cast<int>(m.wParam);
      // No window procedure would receive these. A session end takes the same road as Esc: destroy
      // the window, then quit with 0.
      if (m.window == 0) {
        if (m.message == platform::kWmEndSession) windows_.destroyWindow(window_);
        continue;
      }
      windows_.dispatchMessage(m);
    }
  }

  std::intptr_t handle(const Message& m) {
    switch (m.message) {
      case platform::kWmKeyDown:
        if (m.wParam == platform::kVkEscape) windows_.destroyWindow(m.window);
        return 0;
      case platform::kWmChar:
        if (m.wParam == 'p' || m.wParam == 'P') paused_ = !paused_;
        return 0;
      case platform::kWmPaint:
        if (device_) drawAndPresent();
        break;
      // Nonzero reports the background as erased, so it is not wiped between frames.
      case platform::kWmEraseBackground:
        if (device_) return 1;
        break;
      // Every orderly end passes here. The device goes first because it presents into this window;
      // the posted 0 becomes loop()'s result.
      case platform::kWmDestroy:
        device_.reset();
        windows_.postQuitMessage(0);
        return 0;
      default: break;
    }
    return windows_.defaultWindowProcedure(m);
  }

  void step() {
    const std::int64_t now = clock_.performanceCounter();
    // Nanoseconds to seconds: 10,000,000 adds 0.01. last_ advances even while paused, so resuming
    // continues without a jump.
    if (!paused_) seconds_ += static_cast<double>(now - last_) * 1e-9;
    last_ = now;
    if (!device_) return;
    const gfx::Status state = device_->testCooperativeLevel();
    if (state == gfx::kDeviceLost) return;
    // A failed reset is simply tried again at the next step.
    if (state == gfx::kDeviceNotReset && gfx::failed(device_->reset(params_))) return;
    drawAndPresent();
  }

  // Bands drifting across a gradient, and a white square bouncing about: every frame of
  // the animation differs from the one before.
  void drawAndPresent() {
    std::shared_ptr<gfx::Surface> back;
    if (gfx::failed(device_->getBackBuffer(0, &back))) return;
    const gfx::SurfaceDesc desc = back->getDesc();
    gfx::LockedRect locked;
    if (gfx::failed(back->lockRect(&locked))) return;
    const int shift = static_cast<int>(seconds_ * 120.0);
    // A triangle wave between 1 and 0 with a period of 5 seconds: 1 at 0 s, 0 at 2.5 s, 1 again at
    // 5 s.
    const double bounce = std::fabs(std::fmod(seconds_ * 0.4, 2.0) - 1.0);
    const int side = std::max(8, desc.height / 6);
    const int squareX = static_cast<int>(bounce * (desc.width - side));
    // The sine keeps the top edge between 0.1 and 0.9 of the free height.
    const int squareY = static_cast<int>((0.5 + 0.4 * std::sin(seconds_ * 1.3)) * (desc.height - side));
    for (int y = 0; y < desc.height; ++y) {
      // The pitch counts bytes, not pixels, so the row is found before the cast to 32-bit pixels.
      auto* row = reinterpret_cast<std::uint32_t*>(locked.bits + static_cast<std::ptrdiff_t>(y) * locked.pitch);
      for (int x = 0; x < desc.width; ++x) {
        const bool inSquare = x >= squareX && x < squareX + side && y >= squareY && y < squareY + side;
        const std::uint32_t r = static_cast<std::uint32_t>(x + shift) & 0xFF;
        // Runs from 0 in the top row to 255 in the bottom one; max() avoids dividing by zero on a
        // one-row surface.
        const std::uint32_t g = static_cast<std::uint32_t>(y * 255 / std::max(1, desc.height - 1));
        // Bit 5 flips every 32 pixels along x + y, which gives diagonal bands.
        const std::uint32_t b = ((static_cast<std::uint32_t>(x + y + 2 * shift) >> 5) & 1) ? 0xC0 : 0x40;
        row[x] = inSquare ? 0xFFFFFFu : (r << 16) | (g << 8) | b;
      }
    }
    back->unlockRect();
    // Let go before presenting and before any later reset(), which in Direct3D 9 fails while a
    // back buffer is still referenced.
    back.reset();
    device_->present();
  }

  platform::QtWindowSystem& windows_;
  platform::SteadyClock clock_;
  const gfx::PresentParameters params_ = presentParameters();
  WindowHandle window_ = 0;
  std::shared_ptr<gfx::Device> device_;
  bool paused_ = false;
  double seconds_ = 0;
  std::int64_t last_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  platform::QtPlatformResult created = platform::createQtPlatform(argc, argv);
  if (!created.platform) {
    std::fprintf(stderr, "%s\n", created.error.c_str());
    return 1;
  }
  const CommandLine line = parseCommandLine(argc, argv);
  // Held until main returns, so the claim lasts the whole run. Previews skip it and can run beside
  // a popup.
  std::unique_ptr<platform::InstanceMarker> marker;
  if (!line.preview) {
    marker = platform::acquireInstanceMarker("marivelle-qt-backend-probe");
    if (!marker) return 0;
  }
  Probe probe(created.platform->windows());
  return probe.run(line);
}
