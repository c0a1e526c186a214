#include "platform/x11/desktop_overlay.h"

#include <xcb/screensaver.h>
#include <xcb/shm.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "platform/x11/desktop_form.h"
#include "platform/x11/frame_format.h"
#include "platform/x11/shm_frame.h"
#include "platform/x11/window_visibility.h"

namespace marivelle::platform::x11 {
namespace {

using Clock = std::chrono::steady_clock;
// How often the server is asked whether a compositing manager came or went.
constexpr std::chrono::milliseconds kCompositorCheck{1000};
// How often whether the desktop can be seen is worked out anew without a word from the server.
constexpr std::chrono::milliseconds kHeardVisibilityRefresh{2000};
constexpr std::uint32_t kRed = 0x00FF0000u, kGreen = 0x0000FF00u, kBlue = 0x000000FFu;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

ScreenRect screenRect(const Rect& r) {
  return {r.left, r.top, r.width(), r.height()};
}

class Overlay;

}  // namespace

struct DesktopOverlayDisplay::Shared {
  Shared(OwnConnection& c, PrimaryScreen p, std::ostream* d)
      : connection(c), link(c.link()), primaryScreen(std::move(p)), diagnostics(d) {}

  OwnConnection& connection;
  std::shared_ptr<DisplayLink> link;
  PrimaryScreen primaryScreen;
  std::ostream* diagnostics;
  DesktopAtoms atoms;
  bool prepared = false;
  int rootWidth = 0, rootHeight = 0;
  // Counts the changes of the root window's size: each one loses every surface.
  unsigned sizeGeneration = 0;
  std::uint8_t screenSaverEvent = 0;  // the screen saver's first event; 0 without it
  // The overlay that exists, told of its exposures and of its window's end.
  Overlay* overlay = nullptr;
  // What the background shows, once told: a colour, or a wallpaper (nothing).
  bool backgroundKnown = false;
  std::optional<DesktopColour> background;

  xcb_window_t root() const { return connection.screen().root; }
  ScreenRect primary() const {
    const ScreenRect p = primaryScreen ? screenRect(primaryScreen()) : ScreenRect{};
    return p.empty() ? ScreenRect{0, 0, rootWidth, rootHeight} : p;
  }
  void handleEvents();
};

namespace {

class Overlay final : public OverlaySurface {
 public:
  Overlay(std::shared_ptr<DesktopOverlayDisplay::Shared> shared, int width, int height)
      : shared_(std::move(shared)), width_(width), height_(height) {}
  ~Overlay() override {
    tearDown();
    if (shared_->overlay == this) shared_->overlay = nullptr;
  }

  bool build();

  bool isLost() const override {
    shared_->handleEvents();
    checkCompositor();
    return lost_ || generation_ != shared_->sizeGeneration || !frame_;
  }
  bool restore() override {
    tearDown();
    return build();
  }
  bool flip() override { return frame_ != nullptr; }
  bool lock(OverlayLock* out) override {
    if (!frame_ || locked_) return false;
    // The server may still be reading what was put last.
    frame_->waitUntilRead();
    *out = {frame_->bits(), frame_->pitch(), width_, height_, rgbFormat(32, kRed, kGreen, kBlue)};
    locked_ = true;
    return true;
  }
  void unlock() override { locked_ = false; }
  bool update(const Rect& source, PrimarySurface& primary, const Rect& destination,
              std::uint32_t colourKey) override;
  bool updateChanged(const Rect& source, PrimarySurface& primary, const Rect& destination,
                     std::uint32_t colourKey, std::span<const Rect> written) override;
  bool seen() override {
    shared_->handleEvents();
    checkCompositor();
    // A desktop window not yet on the desktop hides nothing and is seen as soon as it is.
    if (form_ == DesktopForm::DesktopWindow && !mapped_) return true;
    return visibility_ ? visibility_->seen(Clock::now()) : true;
  }

  void exposed(xcb_window_t window) {
    if (window == drawable() && shown_ && !locked_ && keyShown()) put();
  }
  // The background changed: without the key on it, the overlay goes from the desktop.
  void backgroundChanged() {
    if (!keyShown()) hide();
  }
  // Something that may change whether the desktop can be seen happened.
  void sightChanged() {
    if (visibility_) visibility_->refreshSoon();
  }
  void destroyed(xcb_window_t window) {
    if (window != XCB_NONE && window == window_) {
      window_ = XCB_NONE;
      lost_ = true;
    }
  }

 private:
  xcb_drawable_t drawable() const { return window_ != XCB_NONE ? window_ : shared_->root(); }
  bool put() {
    if (!frame_) return false;
    return window_ != XCB_NONE ? frame_->putAt(window_, 0, 0)
                               : frame_->putAt(shared_->root(), at_.x, at_.y);
  }
  // Whether the desktop's background has the key colour of the last update.
  bool keyShown() const {
    if (!shared_->backgroundKnown) return true;
    if (!shared_->background) return false;
    const DesktopColour& c = *shared_->background;
    return (static_cast<std::uint32_t>(c.red) << 16 | static_cast<std::uint32_t>(c.green) << 8 |
            c.blue) == key_;
  }
  void hide();
  void tearDown();
  // Asks, at most every kCompositorCheck and without waiting, whether a compositing manager
  // came or went; the answer may lose the overlay.
  void checkCompositor() const;

  std::shared_ptr<DesktopOverlayDisplay::Shared> shared_;
  const int width_, height_;
  DesktopForm form_ = DesktopForm::RootWindow;
  bool composited_ = false;
  xcb_window_t otherDesktop_ = XCB_NONE;
  xcb_window_t window_ = XCB_NONE;  // ours, in the desktop window form
  std::shared_ptr<ShmFrame> frame_;
  std::unique_ptr<WindowVisibility> visibility_;
  ScreenRect at_;  // where the frame goes on the root window
  unsigned generation_ = 0;
  mutable bool lost_ = false;
  bool locked_ = false, mapped_ = false, shown_ = false;
  std::uint32_t key_ = 0;
  std::string formNote_;  // where desktop mode draws, until it has been said
  mutable Clock::time_point lastCheck_{};
  mutable bool checkPending_ = false;
  mutable unsigned checkSequence_ = 0;
};

bool Overlay::build() {
  shared_->overlay = this;
  generation_ = shared_->sizeGeneration;
  lost_ = mapped_ = shown_ = false;
  at_ = shared_->primary();
  const std::uint8_t depth = shared_->connection.screen().root_depth;
  bool made = shared_->link->use([&](xcb_connection_t* c) {
    const DesktopFacts facts = desktopFacts(c, shared_->root(), shared_->atoms);
    form_ = facts.form();
    composited_ = facts.composited;
    otherDesktop_ = facts.otherDesktop;
    if (form_ == DesktopForm::DesktopWindow)
      window_ = createDesktopWindow(c, shared_->connection.screen(), shared_->atoms, at_);
    // Said when desktop mode first shows this overlay: one made for a run that stays in
    // window mode is never seen, and has nothing to tell.
    formNote_ = std::string("marivelle: desktop mode draws ") +
                (form_ == DesktopForm::RootWindow ? "on the root window"
                                                  : "into a desktop window of its own") +
                ": " + facts.reason();
  });
  made = made && (form_ == DesktopForm::RootWindow || window_ != XCB_NONE);
  if (!made) return false;
  // Rows start on cache lines, as the conversion's stores like them.
  const int pitch = (width_ * 4 + 63) / 64 * 64;
  frame_ = ShmFrame::create(shared_->link, drawable(), depth, width_, height_, pitch,
                            ShmFrame::Memory::FromServer);
  if (!frame_) return false;
  visibility_ = std::make_unique<WindowVisibility>(
      shared_->link, drawable(),
      form_ == DesktopForm::RootWindow ? std::optional<ScreenRect>(at_) : std::nullopt);
  // The connection hears of what changes it; the refresh of its own is for the monitor's
  // power saving, which it cannot hear of.
  visibility_->setRefreshInterval(kHeardVisibilityRefresh);
  lastCheck_ = Clock::now();
  return true;
}

void Overlay::tearDown() {
  visibility_.reset();
  shared_->link->use([&](xcb_connection_t* c) {
    if (checkPending_) xcb_discard_reply(c, checkSequence_);
    if (window_ != XCB_NONE) {
      xcb_destroy_window(c, window_);
    } else if (shown_) {
      // What was drawn on the root goes: the background shows again.
      xcb_clear_area(c, 0, shared_->root(), static_cast<std::int16_t>(at_.x),
                     static_cast<std::int16_t>(at_.y), static_cast<std::uint16_t>(width_),
                     static_cast<std::uint16_t>(height_));
    }
    xcb_flush(c);
  });
  checkPending_ = false;
  window_ = XCB_NONE;
  frame_.reset();
  shown_ = mapped_ = false;
}

void Overlay::hide() {
  shared_->link->use([&](xcb_connection_t* c) {
    if (window_ != XCB_NONE) {
      if (mapped_) xcb_unmap_window(c, window_);
    } else if (shown_) {
      xcb_clear_area(c, 0, shared_->root(), static_cast<std::int16_t>(at_.x),
                     static_cast<std::int16_t>(at_.y), static_cast<std::uint16_t>(width_),
                     static_cast<std::uint16_t>(height_));
    }
    xcb_flush(c);
  });
  mapped_ = shown_ = false;
}

void Overlay::checkCompositor() const {
  if (!frame_) return;
  const Clock::time_point now = Clock::now();
  shared_->link->use([&](xcb_connection_t* c) {
    if (!checkPending_) {
      if (now - lastCheck_ < kCompositorCheck) return;
      lastCheck_ = now;
      checkSequence_ = xcb_get_selection_owner(c, shared_->atoms.compositorSelection).sequence;
      checkPending_ = true;
      xcb_flush(c);
      return;
    }
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(c, checkSequence_, &reply, &error) == 0) return;
    checkPending_ = false;
    std::free(error);
    if (reply == nullptr) return;
    const bool composited = static_cast<xcb_get_selection_owner_reply_t*>(reply)->owner != XCB_NONE;
    std::free(reply);
    // Drawing on the root is not seen under a compositing manager, and a desktop window of
    // our own is not needed without one: the overlay is made anew in the form that fits.
    if (composited != composited_ && (composited || otherDesktop_ == XCB_NONE)) lost_ = true;
  });
}

bool Overlay::update(const Rect& /*source*/, PrimarySurface& primary, const Rect& destination,
                     std::uint32_t colourKey) {
  // The desktop's background is where the key colour would be: the frame goes where it shows.
  if (!frame_ || primary.isLost()) return false;
  if (!formNote_.empty() && shared_->diagnostics)
    *shared_->diagnostics << formNote_ << "\n" << std::flush;
  formNote_.clear();
  key_ = colourKey;
  if (!keyShown()) {
    hide();
    return true;
  }
  const ScreenRect screen = shared_->primary();
  const ScreenRect at{screen.x + destination.left, screen.y + destination.top, width_, height_};
  const bool moved = !(at == at_);
  at_ = at;
  if (moved && visibility_ && form_ == DesktopForm::RootWindow) visibility_->setArea(at_);
  if (form_ == DesktopForm::DesktopWindow && (!mapped_ || moved)) {
    shared_->link->use([&](xcb_connection_t* c) {
      const std::uint32_t geometry[] = {
          static_cast<std::uint32_t>(at_.x), static_cast<std::uint32_t>(at_.y),
          static_cast<std::uint32_t>(width_), static_cast<std::uint32_t>(height_)};
      xcb_configure_window(c, window_,
                           XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                               XCB_CONFIG_WINDOW_HEIGHT,
                           geometry);
      if (!mapped_) mapDesktopWindow(c, window_, otherDesktop_);
    });
    if (visibility_) visibility_->refreshSoon();
    mapped_ = true;
  }
  shown_ = true;
  return put();
}

bool Overlay::updateChanged(const Rect& source, PrimarySurface& primary, const Rect& destination,
                            std::uint32_t colourKey, std::span<const Rect> written) {
  // Only what shows already where it showed last can be shown in parts; anything else (the
  // first update, a new place, a key that came back) goes whole.
  if (!frame_ || primary.isLost() || !shown_ || colourKey != key_ || !keyShown() ||
      (form_ == DesktopForm::DesktopWindow && !mapped_))
    return update(source, primary, destination, colourKey);
  const ScreenRect screen = shared_->primary();
  const ScreenRect at{screen.x + destination.left, screen.y + destination.top, width_, height_};
  if (!(at == at_)) return update(source, primary, destination, colourKey);
  return window_ != XCB_NONE ? frame_->putPartsAt(window_, 0, 0, written)
                             : frame_->putPartsAt(shared_->root(), at_.x, at_.y, written);
}

class Primary final : public PrimarySurface {
 public:
  explicit Primary(std::shared_ptr<DesktopOverlayDisplay::Shared> shared)
      : shared_(std::move(shared)), generation_(shared_->sizeGeneration) {}
  bool isLost() const override {
    shared_->handleEvents();
    return generation_ != shared_->sizeGeneration;
  }
  bool restore() override {
    generation_ = shared_->sizeGeneration;
    return true;
  }

 private:
  std::shared_ptr<DesktopOverlayDisplay::Shared> shared_;
  unsigned generation_;
};

class Device final : public OverlayDevice {
 public:
  explicit Device(std::shared_ptr<DesktopOverlayDisplay::Shared> shared)
      : shared_(std::move(shared)) {}

  bool setCooperativeLevel() override {
    return shared_->link->use([](xcb_connection_t*) {});
  }
  std::unique_ptr<PrimarySurface> createPrimarySurface() override {
    return std::make_unique<Primary>(shared_);
  }
  std::optional<OverlayCaps> caps() override {
    bool drawable = false;
    if (!shared_->link->use([&](xcb_connection_t* c) {
          const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
          drawable =
              shm != nullptr && shm->present != 0 && bgrxDepthOf(c, shared_->root()).has_value();
        }))
      return std::nullopt;
    // Frames in the root window's own layout, through memory shared with the server, or none.
    return OverlayCaps{drawable, drawable, false};
  }
  std::optional<OverlayPixelFormat> displayMode() override {
    return rgbFormat(32, kRed, kGreen, kBlue);
  }
  bool fourCCCodes() override { return false; }
  std::unique_ptr<OverlaySurface> createOverlaySurface(int width, int height,
                                                       const OverlayPixelFormat& format) override {
    // Only the layout the root window takes as it is: 32 bits, the display's own masks.
    const bool ours =
        format.kind == OverlayPixelFormat::Kind::Unspecified ||
        (format.kind == OverlayPixelFormat::Kind::Rgb && format.bitsPerPixel == 32 &&
         ((format.redMask | format.greenMask | format.blueMask) == 0 ||
          (format.redMask == kRed && format.greenMask == kGreen && format.blueMask == kBlue)));
    if (!ours || width < 1 || height < 1 || shared_->overlay != nullptr) return nullptr;
    auto overlay = std::make_unique<Overlay>(shared_, width, height);
    if (!overlay->build()) return nullptr;
    return overlay;
  }

 private:
  std::shared_ptr<DesktopOverlayDisplay::Shared> shared_;
};

}  // namespace

void DesktopOverlayDisplay::Shared::handleEvents() {
  std::vector<xcb_window_t> exposed, destroyed;
  bool sight = false;
  link->use([&](xcb_connection_t* c) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      const std::uint8_t type = event->response_type & 0x7F;
      // A window mapped, unmapped, moved or restacked over the desktop, or the screen saver.
      if (type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY || type == XCB_CONFIGURE_NOTIFY ||
          type == XCB_CIRCULATE_NOTIFY || type == XCB_DESTROY_NOTIFY ||
          (screenSaverEvent != 0 && type == screenSaverEvent + XCB_SCREENSAVER_NOTIFY))
        sight = true;
      switch (type) {
        case XCB_EXPOSE: {
          const auto* e = reinterpret_cast<const xcb_expose_event_t*>(event);
          // The last of a run of exposures: the frame is put once for all of them.
          if (e->count == 0) exposed.push_back(e->window);
          break;
        }
        case XCB_CONFIGURE_NOTIFY: {
          const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
          if (e->window == root() && (e->width != rootWidth || e->height != rootHeight)) {
            rootWidth = e->width;
            rootHeight = e->height;
            ++sizeGeneration;
          }
          break;
        }
        case XCB_DESTROY_NOTIFY:
          destroyed.push_back(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
          break;
        default:
          break;  // errors of requests nobody waits for, and what we did not ask for
      }
      std::free(event);
    }
  });
  // Outside the link's use: a put takes it again.
  if (overlay == nullptr) return;
  if (sight) overlay->sightChanged();
  for (const xcb_window_t w : destroyed) overlay->destroyed(w);
  for (const xcb_window_t w : exposed) overlay->exposed(w);
}

DesktopOverlayDisplay::DesktopOverlayDisplay(OwnConnection& connection, PrimaryScreen primaryScreen,
                                             std::ostream* diagnostics)
    : shared_(std::make_shared<Shared>(connection, std::move(primaryScreen), diagnostics)) {}

DesktopOverlayDisplay::~DesktopOverlayDisplay() = default;

std::unique_ptr<OverlayDevice> DesktopOverlayDisplay::createDevice() {
  Shared& s = *shared_;
  if (!s.prepared) {
    const bool linked = s.link->use([&](xcb_connection_t* c) {
      s.atoms = internDesktopAtoms(c, s.connection.screenNumber());
      // The root's exposures (drawn over again) and its changes of size, on this
      // connection only.
      // The windows on it too: whether anything of the desktop can be seen changes with
      // them, and so it does with the screen saver.
      const std::uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
      xcb_change_window_attributes(c, s.root(), XCB_CW_EVENT_MASK, &events);
      if (const xcb_query_extension_reply_t* saver = xcb_get_extension_data(c, &xcb_screensaver_id);
          saver != nullptr && saver->present != 0) {
        s.screenSaverEvent = saver->first_event;
        xcb_screensaver_select_input(
            c, s.root(), XCB_SCREENSAVER_EVENT_NOTIFY_MASK | XCB_SCREENSAVER_EVENT_CYCLE_MASK);
      }
      std::unique_ptr<xcb_get_geometry_reply_t, FreeDeleter> geometry(
          xcb_get_geometry_reply(c, xcb_get_geometry(c, s.root()), nullptr));
      if (geometry) {
        s.rootWidth = geometry->width;
        s.rootHeight = geometry->height;
      }
    });
    if (!linked) return nullptr;
    s.prepared = true;
  }
  return std::make_unique<Device>(shared_);
}

void DesktopOverlayDisplay::handleEvents() {
  shared_->handleEvents();
}

void DesktopOverlayDisplay::backgroundShown(std::optional<DesktopColour> colour) {
  shared_->backgroundKnown = true;
  shared_->background = colour;
  if (shared_->overlay) shared_->overlay->backgroundChanged();
}

}  // namespace marivelle::platform::x11
