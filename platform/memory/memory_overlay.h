#pragma once
// The overlay in memory: a display that offers the overlay formats a test names, makes
// overlays with a front and a back buffer of padded rows, and records what the program did
// with them: every creation attempt, every lock, flip, restore and update, the colour key
// and the rectangles of the last update. A test can make any step of the set-up fail, lose
// either surface, and say whether the desktop can be seen. The composition is by the colour
// key: the overlay shows where the desktop's background has the key's colour.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop.h"
#include "platform/overlay.h"

namespace marivelle::platform {

class MemoryOverlayDisplay : public OverlayDisplay {
 public:
  // Offers UYVY and YUY2 overlays and the 32-bit RGB layout of a 32-bit display, keyed by
  // colour, on a display whose masks are those of that layout.
  MemoryOverlayDisplay();
  ~MemoryOverlayDisplay() override;

  std::unique_ptr<OverlayDevice> createDevice() override;

  // --- scripting ---
  // A request that names one of these exactly is granted; an RGB request without masks takes
  // the first RGB format of its depth, one without a pixel format the first format of all.
  void offerFormats(std::vector<OverlayPixelFormat> formats);
  void setCaps(OverlayCaps caps);
  // Nothing: the display's pixel format cannot be read.
  void setDisplayMode(std::optional<OverlayPixelFormat> mode);
  enum class Step { None, Device, CooperativeLevel, PrimarySurface, Caps };
  void failAt(Step step);
  void setFourCCCodesListed(bool listed);
  // Each surface stays lost until the program restores it.
  void losePrimarySurface();
  void loseOverlaySurface();
  void setDesktopSeen(bool seen);
  // Bytes every overlay row has past its pixels.
  void setRowPadding(int bytes);
  // Sees every update that showed the overlay, with its front buffer as it was shown.
  using UpdateObserver = std::function<void(const OverlayLock& front)>;
  void setUpdateObserver(UpdateObserver observer);

  // --- what happened ---
  struct Record {
    std::vector<OverlayPixelFormat> attempts;  // every creation request, in order
    int devices = 0;                           // made, and not yet released
    int locks = 0, flips = 0, updates = 0;
    // Updates that showed the whole overlay anew; the others said what had been written.
    int wholeUpdates = 0;
    // What the last update said had been written: nothing for the whole overlay.
    std::optional<std::vector<Rect>> lastWritten;
    int primaryRestores = 0, overlayRestores = 0;
    Rect lastSource, lastDestination;
    std::uint32_t lastColourKey = 0;
    bool shown = false;  // updated at least once since the overlay was made
    int seenQuestions = 0;
  };
  const Record& record() const;
  // The front buffer of the overlay that exists; all empty when none does.
  OverlayLock front() const;
  bool overlayExists() const;
  // Whether the overlay shows over a background of `colour`: it is shown, and the key it was
  // shown with is that colour in the display's format.
  bool showsOn(DesktopColour colour) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// What a surface's rows hold before anything is written to them.
inline constexpr std::uint8_t kUnwrittenOverlayByte = 0xCD;

}  // namespace marivelle::platform
