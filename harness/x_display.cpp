/*
 * Starts a private Xvfb server, then drives and reads it mostly by running X command-line tools
 * with DISPLAY set to its name and parsing what they print. Screenshots are read over an xcb
 * connection of their own, with xwd as the fallback. Nothing about windows is remembered between
 * calls, so an id or size may be out of date by the time it is used. Failures come back as false,
 * 0, an empty list or nullopt, and waits are bounded.
 */
#include "harness/x_display.h"

#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace marivelle::harness {
namespace {

// Applies to each display number tried, not to the whole search.
constexpr Milliseconds kServerStartBound = 30s;

// Either the lock file or the socket marks a number as taken. With the error_code overload a
// failed lookup counts as free instead of throwing; another process can still take the number
// before Xvfb does, which start copes with.
bool displayInUse(int number) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  return fs::exists("/tmp/.X" + std::to_string(number) + "-lock", ignored) ||
         fs::exists("/tmp/.X11-unix/X" + std::to_string(number), ignored);
}

std::vector<XWindow> windowIds(const std::string& text) {
  std::vector<XWindow> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    char* end = nullptr;
    // Base 0 takes decimal as well as 0x ids. A line without a leading number leaves end at its
    // start and is dropped, as is id 0, which X uses for no window.
    const unsigned long id = std::strtoul(line.c_str(), &end, 0);
    if (end != line.c_str() && id != 0) out.push_back(id);
  }
  return out;
}

// The number after `label` in xwininfo's report, such as "  Width: 320".
std::optional<int> field(const std::string& report, const std::string& label) {
  const std::size_t at = report.find(label);
  if (at == std::string::npos) return std::nullopt;
  // atoi skips the blanks after the label and keeps a minus sign, as for a window partly off its
  // parent's left edge.
  return std::atoi(report.c_str() + at + label.size());
}

// xcb replies are allocated with malloc, so they must go to free, not delete.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// The whole root window of a 24-bit TrueColor screen with the usual masks, read in bands
// (a reply holds at most 16 MiB here); nullopt for any other screen or on any error.
std::optional<ScreenImage> rootPixels(const std::string& display) {
  // xcb_connect returns an object even when it fails, and that too must be disconnected; hence the
  // disconnect outside the if.
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  std::optional<ScreenImage> out;
  if (xcb_connection_has_error(c) == 0) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    bool usual = false;
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem != 0 && !usual;
         xcb_depth_next(&d))
      for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem != 0;
           xcb_visualtype_next(&v))
        if (v.data->visual_id == screen->root_visual)
          usual = d.data->depth == 24 && v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                  v.data->red_mask == 0xFF0000 && v.data->green_mask == 0x00FF00 &&
                  v.data->blue_mask == 0x0000FF;
    ScreenImage image;
    image.width = screen->width_in_pixels;
    image.height = screen->height_in_pixels;
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height);
    // 4 << 20 pixels of 4 bytes make 16 MiB. At a width of 1024 a band is 4096 rows, so a 768-row
    // screen takes one request. The inner max avoids a division by zero.
    const int band = std::max(1, (4 << 20) / std::max(1, image.width));
    bool whole = usual;
    for (int top = 0; whole && top < image.height; top += band) {
      const int rows = std::min(band, image.height - top);
      std::unique_ptr<xcb_get_image_reply_t, FreeDeleter> reply(xcb_get_image_reply(
          c,
          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0,
                        static_cast<std::int16_t>(top), static_cast<std::uint16_t>(image.width),
                        static_cast<std::uint16_t>(rows), ~0u),
          nullptr));
      // The loop below reads exactly this many bytes, so a shorter reply, as from a server packing
      // pixels in 3 bytes, is refused first.
      const std::size_t need = static_cast<std::size_t>(image.width) * rows * 4;
      if (!reply || reply->depth != 24 ||
          static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < need) {
        whole = false;
        break;
      }
      // Blue comes first: the bytes C8 8C 5A and a filler become 0x5A8CC8.
      const std::uint8_t* bytes = xcb_get_image_data(reply.get());
      // 32 bits a pixel in the server's byte order; the X servers the tests start are
      // little-endian, as the machine is.
      for (std::size_t i = 0; i < static_cast<std::size_t>(image.width) * rows; ++i)
        image.rgb[static_cast<std::size_t>(top) * image.width + i] =
            static_cast<std::uint32_t>(bytes[4 * i]) |
            static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
            static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16;
    }
    // A server that sends the high byte first would have its colours mixed up by the loop above,
    // so its image is dropped.
    if (whole && xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST)
      out = std::move(image);
  }
  xcb_disconnect(c);
  return out;
}

}  // namespace

std::unique_ptr<VirtualDisplay> VirtualDisplay::start(std::string* why, int width, int height,
                                                      const std::vector<std::string>& extraArgs,
                                                      ServerReset reset) {
  const std::string xvfb = findInPath("Xvfb");
  const std::string xdpyinfo = findInPath("xdpyinfo");
  if (xvfb.empty() || xdpyinfo.empty()) {
    *why = "Xvfb and xdpyinfo are needed";
    return nullptr;
  }
  // Tests run side by side: start each one's search somewhere else.
  const int first = 100 + static_cast<int>(::getpid() % 800);
  // Process 1234 starts at 100 + 434 = 534 and tries up to 573.
  for (int attempt = 0; attempt < 40; ++attempt) {
    const int number = first + attempt;
    if (displayInUse(number)) continue;
    const std::string name = ":" + std::to_string(number);
    std::vector<std::string> args = {name, "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
                                     "-nolisten", "tcp", "-br"};
    // The xdpyinfo probe below is itself a client that connects and leaves, which would make the
    // server reset without this.
    if (reset == ServerReset::never) args.push_back("-noreset");
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::unique_ptr<ChildProcess> server = ChildProcess::start(xvfb, args, {});
    // A program that cannot be launched would fail under the next number too.
    if (!server) break;
    bool answered = false;
    // The predicate also returns true when the server has died, to end the wait early; answered,
    // not waitUntil's result, tells the two apart. Without an answer the loop goes on to another
    // number.
    waitUntil(
        [&] {
          if (!server->running()) return true;  // lost a race for the number: try the next
          const ToolResult r = runTool(xdpyinfo, {"-display", name}, {}, 10s);
          answered = r.status && r.status->code == 0;
          return answered;
        },
        kServerStartBound, 100ms);
    // The constructor is private, so make_unique cannot reach it.
    if (answered) return std::unique_ptr<VirtualDisplay>(new VirtualDisplay(std::move(server), name));
  }
  *why = "no X server could be started";
  return nullptr;
}

VirtualDisplay::~VirtualDisplay() {
  // SIGTERM lets Xvfb remove its lock file and socket; left behind, they would make displayInUse
  // pass over this number.
  server_->sendSignal(SIGTERM);
  if (!server_->waitForExit(10s)) server_.reset();  // killed by the destructor
}

ToolResult VirtualDisplay::tool(const std::string& name, const std::vector<std::string>& args) const {
  const std::string path = findInPath(name);
  // A tool that is not in PATH gives an empty result, which is why callers test status before
  // reading its code.
  if (path.empty()) return {};
  return runTool(path, args, {{"DISPLAY", name_}});
}

std::optional<ScreenImage> VirtualDisplay::screenshot() const {
  // The root window's pixels as the server holds them. xwd is not asked: where a window has
  // a colormap of its own inside a parent of another one (a dialog in a window manager's
  // frame), it reads that window's area as black though the screen shows it.
  if (std::optional<ScreenImage> shot = rootPixels(name_)) return shot;
  const ToolResult r = tool("xwd", {"-root", "-silent"});
  if (!r.status || r.status->code != 0) return std::nullopt;
  return parseXwd(r.out);
}

std::optional<ScreenImage> VirtualDisplay::waitForStill(Milliseconds gap,
                                                        Milliseconds bound) const {
  std::optional<ScreenImage> still;
  waitUntil(
      [&] {
        // Each round takes two new shots, so it lasts at least gap. A failed shot counts as
        // unrest, and the wait goes on until bound.
        const auto first = screenshot();
        std::this_thread::sleep_for(gap);
        auto second = screenshot();
        if (!first || !second || differingPixels(*first, *second) != 0) return false;
        still = std::move(second);
        return true;
      },
      bound, 10ms);
  return still;
}

std::vector<XWindow> VirtualDisplay::visibleWindowsOf(pid_t pid) const {
  // The exit status is not looked at: no match and a failed search both give an empty list.
  return windowIds(tool("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(pid)}).out);
}

XWindow VirtualDisplay::trayIconOf(pid_t pid, Milliseconds bound) const {
  XWindow icon = 0;
  waitUntil(
      [&] {
        for (const XWindow w : visibleWindowsOf(pid)) {
          // A window can vanish between the listing and this query, so a missing geometry is
          // skipped. The size limit tells the icon from the program's larger windows; of several
          // small ones the last listed is taken.
          const std::optional<WindowGeometry> g = geometry(w);
          if (g && g->width < 100 && g->height < 100) icon = w;
        }
        return icon != 0;
      },
      bound);
  return icon;
}

bool VirtualDisplay::openTrayMenu(pid_t pid, XWindow icon, Milliseconds bound) const {
  // Counted before the click, so that a quickly opened menu is not already in the baseline: with 2
  // windows before, the wait ends at 3.
  const std::size_t before = visibleWindowsOf(pid).size();
  return run("xdotool", {"mousemove", "--window", std::to_string(icon), "6", "6", "click", "3"}) &&
         waitUntil([&] { return visibleWindowsOf(pid).size() > before; }, bound);
}

std::vector<XWindow> VirtualDisplay::children(XWindow window) const {
  const std::string report = tool("xwininfo", {"-children", "-id", std::to_string(window)}).out;
  // Child lines follow the "N child(ren):" line, each starting with the id in hex.
  std::vector<XWindow> out;
  std::istringstream lines(report);
  std::string line;
  bool listing = false;
  while (std::getline(lines, line)) {
    if (!listing) {
      // The lines above this one hold ids of the window itself, the root and the parent, which
      // must not be listed. A window without children reports "0 children." with a full stop, so
      // the list stays empty.
      listing = line.ends_with(" child:") || line.ends_with(" children:");
      continue;
    }
    // The first 0x on the line is the child's id; a title containing one comes later.
    const std::size_t hex = line.find("0x");
    if (hex != std::string::npos) out.push_back(std::strtoul(line.c_str() + hex, nullptr, 16));
  }
  return out;
}

XWindow VirtualDisplay::rootWindow() const {
  const std::string report = tool("xwininfo", {"-root"}).out;
  const std::size_t at = report.find("Window id: ");
  // 11 is the length of "Window id: "; strtoul accepts the 0x and stops at the blank after the
  // digits.
  return at == std::string::npos ? 0 : std::strtoul(report.c_str() + at + 11, nullptr, 16);
}

std::optional<WindowGeometry> VirtualDisplay::geometry(XWindow window) const {
  const ToolResult r = tool("xwininfo", {"-id", std::to_string(window)});
  if (!r.status || r.status->code != 0) return std::nullopt;
  const auto x = field(r.out, "Relative upper-left X:"), y = field(r.out, "Relative upper-left Y:");
  const auto w = field(r.out, "Width:"), h = field(r.out, "Height:");
  // All four numbers or none, so a report in an unexpected form never yields a half-filled
  // geometry.
  if (!x || !y || !w || !h) return std::nullopt;
  return WindowGeometry{*x, *y, *w, *h};
}

bool VirtualDisplay::key(const std::string& keysym) const {
  // With no window named, xdotool sends the key to whichever window has the focus.
  const ToolResult r = tool("xdotool", {"key", keysym});
  return r.status && r.status->code == 0;
}

bool VirtualDisplay::run(const std::string& name, const std::vector<std::string>& args) const {
  const ToolResult r = tool(name, args);
  return r.status && r.status->code == 0;
}

std::optional<std::string> VirtualDisplay::output(const std::string& name,
                                                  const std::vector<std::string>& args) const {
  ToolResult r = tool(name, args);
  if (!r.status || r.status->code != 0) return std::nullopt;
  // A member is not moved implicitly on return, so without std::move the text would be copied.
  return std::move(r.out);
}

// True means that xdotool sent the request. The new size is not waited for, and a window manager
// may grant another.
bool VirtualDisplay::resize(XWindow window, int width, int height) const {
  const ToolResult r =
      tool("xdotool", {"windowsize", std::to_string(window), std::to_string(width), std::to_string(height)});
  return r.status && r.status->code == 0;
}

// By convention a compositing manager owns the selection _NET_WM_CM_Sn for screen n, so the S0
// here stands for screen 0. A failed connection or request reads as no manager.
bool compositingManagerRuns(const std::string& name) {
  xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
  bool owned = false;
  if (xcb_connection_has_error(c) == 0) {
    const char atomName[] = "_NET_WM_CM_S0";
    // The 0 has the server create the atom if it is missing, and such a new selection simply has
    // no owner. The length leaves out the terminating zero.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof atomName - 1, atomName), nullptr);
    if (atom != nullptr) {
      xcb_get_selection_owner_reply_t* owner =
          xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
      owned = owner != nullptr && owner->owner != XCB_NONE;
      std::free(owner);
    }
    std::free(atom);
  }
  xcb_disconnect(c);
  return owned;
}

}  // namespace marivelle::harness
