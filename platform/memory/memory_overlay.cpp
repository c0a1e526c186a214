/*
 * Simulates an overlay display whose device, surfaces and test controls all work on one shared
 * State. The program makes a device, then a primary and an overlay surface from it; locks hand out
 * the front buffer, flips swap the two, and updates record what was shown. Scripted failures and
 * losses are read from State at each call, so a test can change them while surfaces exist. Shared
 * ownership keeps State alive for a device or surface that outlasts the display object.
 */
#include "platform/memory/memory_overlay.h"

#include <algorithm>
#include <utility>

namespace marivelle::platform {
namespace {

// Serves both as an offered overlay format and as the default display mode, with red in bits 16 to
// 23 and blue in the lowest byte.
constexpr OverlayPixelFormat kBgrx = {
    OverlayPixelFormat::Kind::Rgb, 0, 32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu};

int bytesPerPixel(const OverlayPixelFormat& f) {
  // At least one byte, so a depth below 8 bits still gives a row some size.
  return std::max(f.bitsPerPixel / 8, 1);
}

}  // namespace

// Everything the display, its device and its surfaces share. At most one overlay exists at a time,
// and it is there for as long as its MemoryOverlay lives.
struct MemoryOverlayDisplay::State {
  std::vector<OverlayPixelFormat> offered{fourCCFormat(kFourCCUyvy), fourCCFormat(kFourCCYuy2),
                                          kBgrx};
  OverlayCaps caps{true, true, true};
  std::optional<OverlayPixelFormat> displayMode = kBgrx;
  Step failing = Step::None;
  bool fourCCCodesListed = true;
  bool primaryLost = false, overlayLost = false;
  bool desktopSeen = true;
  int rowPadding = 48;
  UpdateObserver observer;
  Record record;

  // The overlay that exists: its format and its two buffers.
  struct Overlay {
    OverlayPixelFormat format;
    int width = 0, height = 0, pitch = 0;
    std::vector<std::uint8_t> front, back;
  };
  std::optional<Overlay> overlay;

  // Goes through the formats in the order offered and returns the offered entry, so a maskless RGB
  // request gets back real masks. By default an Unspecified request gets UYVY, the first in the
  // list; with an empty list nothing is granted.
  std::optional<OverlayPixelFormat> grant(const OverlayPixelFormat& request) const {
    for (const OverlayPixelFormat& f : offered) {
      if (request == f) return f;
      if (request.kind == OverlayPixelFormat::Kind::Rgb && f.kind == request.kind &&
          f.bitsPerPixel == request.bitsPerPixel && request.redMask == 0 &&
          request.greenMask == 0 && request.blueMask == 0)
        return f;
    }
    if (request.kind == OverlayPixelFormat::Kind::Unspecified && !offered.empty())
      return offered.front();
    return std::nullopt;
  }
  void clearBuffers() {
    if (!overlay) return;
    std::fill(overlay->front.begin(), overlay->front.end(), kUnwrittenOverlayByte);
    std::fill(overlay->back.begin(), overlay->back.end(), kUnwrittenOverlayByte);
  }
  // Points into the front buffer without copying. After a flip the same pointer refers to what is
  // then the back buffer, and destroying the overlay invalidates it.
  OverlayLock frontLock() {
    if (!overlay) return {};
    return {overlay->front.data(), overlay->pitch, overlay->width, overlay->height,
            overlay->format};
  }
};

namespace {

class MemoryPrimary final : public PrimarySurface {
 public:
  explicit MemoryPrimary(std::shared_ptr<MemoryOverlayDisplay::State> s) : s_(std::move(s)) {}
  bool isLost() const override { return s_->primaryLost; }
  bool restore() override {
    s_->primaryLost = false;
    ++s_->record.primaryRestores;
    return true;
  }

 private:
  std::shared_ptr<MemoryOverlayDisplay::State> s_;
};

class MemoryOverlay final : public OverlaySurface {
 public:
  explicit MemoryOverlay(std::shared_ptr<MemoryOverlayDisplay::State> s) : s_(std::move(s)) {}
  // Frees the single overlay slot, without which createOverlaySurface would refuse the next
  // request, and clears shown so that showsOn is false.
  ~MemoryOverlay() override {
    s_->overlay.reset();
    s_->record.shown = false;
  }
  bool isLost() const override { return s_->overlayLost; }
  // Restoring brings the surface back but not its picture: both buffers are refilled with the
  // unwritten byte, so the program has to draw again.
  bool restore() override {
    s_->overlayLost = false;
    s_->clearBuffers();
    ++s_->record.overlayRestores;
    return true;
  }
  bool flip() override {
    if (s_->overlayLost) return false;
    std::swap(s_->overlay->front, s_->overlay->back);
    ++s_->record.flips;
    return true;
  }
  bool lock(OverlayLock* out) override {
    // A second lock before unlock fails, as does one on a lost surface; neither is counted, and
    // the caller's out is left untouched.
    if (s_->overlayLost || locked_) return false;
    locked_ = true;
    ++s_->record.locks;
    *out = s_->frontLock();
    return true;
  }
  void unlock() override { locked_ = false; }
  bool update(const Rect& source, PrimarySurface& primary, const Rect& destination,
              std::uint32_t colourKey) override {
    // If either surface is lost, nothing is recorded and the observer does not run, so the record
    // keeps describing the last update that succeeded.
    if (s_->overlayLost || primary.isLost()) return false;
    ++s_->record.updates;
    ++s_->record.wholeUpdates;
    s_->record.lastWritten.reset();
    s_->record.lastSource = source;
    s_->record.lastDestination = destination;
    s_->record.lastColourKey = colourKey;
    s_->record.shown = true;
    if (s_->observer) s_->observer(s_->frontLock());
    return true;
  }
  bool updateChanged(const Rect& source, PrimarySurface& primary, const Rect& destination,
                     std::uint32_t colourKey, std::span<const Rect> written) override {
    // Runs a whole update, then takes back its wholeUpdates count and notes the written
    // rectangles. One update and two updateChanged calls leave updates at 3 and wholeUpdates at 1.
    // The observer has already run by then, inside update.
    if (!update(source, primary, destination, colourKey)) return false;
    --s_->record.wholeUpdates;
    s_->record.lastWritten.emplace(written.begin(), written.end());
    return true;
  }
  bool seen() override {
    ++s_->record.seenQuestions;
    return s_->desktopSeen;
  }

 private:
  std::shared_ptr<MemoryOverlayDisplay::State> s_;
  bool locked_ = false;
};

class MemoryDevice final : public OverlayDevice {
 public:
  explicit MemoryDevice(std::shared_ptr<MemoryOverlayDisplay::State> s) : s_(std::move(s)) {
    ++s_->record.devices;
  }
  // Paired with the increment in the constructor, so the count is of devices alive, not of devices
  // ever made.
  ~MemoryDevice() override { --s_->record.devices; }
  bool setCooperativeLevel() override {
    return s_->failing != MemoryOverlayDisplay::Step::CooperativeLevel;
  }
  std::unique_ptr<PrimarySurface> createPrimarySurface() override {
    if (s_->failing == MemoryOverlayDisplay::Step::PrimarySurface) return nullptr;
    // A lost primary stays lost even when created anew; only restore clears the flag, whereas a
    // new overlay starts out not lost.
    return std::make_unique<MemoryPrimary>(s_);
  }
  std::optional<OverlayCaps> caps() override {
    if (s_->failing == MemoryOverlayDisplay::Step::Caps) return std::nullopt;
    return s_->caps;
  }
  std::optional<OverlayPixelFormat> displayMode() override { return s_->displayMode; }
  // Independent of the offered formats: an overlay can still be granted when this reports false.
  bool fourCCCodes() override { return s_->fourCCCodesListed; }
  std::unique_ptr<OverlaySurface> createOverlaySurface(int width, int height,
                                                       const OverlayPixelFormat& request) override {
    // Recorded before the checks, so refused requests appear among the attempts too.
    s_->record.attempts.push_back(request);
    const std::optional<OverlayPixelFormat> granted = s_->grant(request);
    if (!granted || width < 1 || height < 1 || s_->overlay) return nullptr;
    MemoryOverlayDisplay::State::Overlay o;
    o.format = *granted;
    o.width = width;
    o.height = height;
    // Formats other than RGB are taken as two bytes per pixel.
    const int rowBytes = granted->kind == OverlayPixelFormat::Kind::Rgb
                             ? bytesPerPixel(*granted) * width
                             : 2 * width;
    // Rounds the row up to a multiple of 16 and adds the padding: 100 pixels of UYVY take 200
    // bytes, rounded to 208, and the default 48 makes a pitch of 256. Code that steps rows by
    // width instead of pitch therefore lands in the wrong place.
    o.pitch = (rowBytes + 15) / 16 * 16 + s_->rowPadding;
    o.front.assign(static_cast<std::size_t>(o.pitch) * static_cast<std::size_t>(height),
                   kUnwrittenOverlayByte);
    o.back = o.front;
    s_->overlay = std::move(o);
    s_->overlayLost = false;
    return std::make_unique<MemoryOverlay>(s_);
  }

 private:
  std::shared_ptr<MemoryOverlayDisplay::State> s_;
};

}  // namespace

MemoryOverlayDisplay::MemoryOverlayDisplay() : state_(std::make_shared<State>()) {}
MemoryOverlayDisplay::~MemoryOverlayDisplay() = default;

std::unique_ptr<OverlayDevice> MemoryOverlayDisplay::createDevice() {
  if (state_->failing == Step::Device) return nullptr;
  return std::make_unique<MemoryDevice>(state_);
}

void MemoryOverlayDisplay::offerFormats(std::vector<OverlayPixelFormat> formats) {
  state_->offered = std::move(formats);
}
void MemoryOverlayDisplay::setCaps(OverlayCaps caps) {
  state_->caps = caps;
}
void MemoryOverlayDisplay::setDisplayMode(std::optional<OverlayPixelFormat> mode) {
  state_->displayMode = mode;
}
void MemoryOverlayDisplay::failAt(Step step) {
  // One step fails at a time, and it goes on failing until another step or None is set.
  state_->failing = step;
}
void MemoryOverlayDisplay::setFourCCCodesListed(bool listed) {
  state_->fourCCCodesListed = listed;
}
void MemoryOverlayDisplay::losePrimarySurface() {
  state_->primaryLost = true;
}
void MemoryOverlayDisplay::loseOverlaySurface() {
  state_->overlayLost = true;
}
void MemoryOverlayDisplay::setDesktopSeen(bool seen) {
  state_->desktopSeen = seen;
}
void MemoryOverlayDisplay::setRowPadding(int bytes) {
  // Takes effect with the next overlay created; an existing one keeps its pitch. Negative values
  // count as 0.
  state_->rowPadding = std::max(bytes, 0);
}
void MemoryOverlayDisplay::setUpdateObserver(UpdateObserver observer) {
  state_->observer = std::move(observer);
}
const MemoryOverlayDisplay::Record& MemoryOverlayDisplay::record() const {
  // A live reference, not a snapshot: its values change with later calls on the surfaces.
  return state_->record;
}
OverlayLock MemoryOverlayDisplay::front() const {
  return state_->frontLock();
}
bool MemoryOverlayDisplay::overlayExists() const {
  return state_->overlay.has_value();
}

// Builds the colour in two byte orders and compares the one that suits the display with the last
// key. Red 0x10, green 0x20, blue 0x30 gives 0x102030 when the display mode has a red mask, and
// 0x302010 when it has none or cannot be read.
bool MemoryOverlayDisplay::showsOn(DesktopColour colour) const {
  if (!state_->overlay || !state_->record.shown) return false;
  const std::uint32_t inDisplay = static_cast<std::uint32_t>(colour.red) << 16 |
                                  static_cast<std::uint32_t>(colour.green) << 8 | colour.blue;
  const std::uint32_t plain = colour.red | static_cast<std::uint32_t>(colour.green) << 8 |
                              static_cast<std::uint32_t>(colour.blue) << 16;
  const bool masked = state_->displayMode && state_->displayMode->redMask != 0;
  return state_->record.lastColourKey == (masked ? inDisplay : plain);
}

}  // namespace marivelle::platform
