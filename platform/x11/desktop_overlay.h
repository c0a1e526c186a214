#pragma once
// Desktop mode's overlay on an X desktop. There is no overlay plane to key to a colour: the
// overlay is a frame in memory the server reads itself (MIT-SHM, as the saver window's
// frames are), drawn where the desktop's background shows, which is where the key colour
// would have been: on the root window with its children clipping it, or in a desktop window
// of our own below all others (desktop_form.h says which, chosen when the overlay is made
// and again when it is restored). The frame is laid out as the output image is (blue, green,
// red, unused: the root window's 24-bit TrueColor visual), so the conversion is a copy.
//
// As with a colour key, the frame shows only while the desktop's background has the key's
// colour: told that the background shows something else (window mode gives the desktop its
// own colour back), the overlay takes itself off the desktop until it is updated over the
// key again. What the server paints over the frame when a window moves away is drawn again
// from the frame's memory as soon as the exposure is heard of, also while the program is
// paused. A
// change of the root window's size, a compositing manager coming or going, and our desktop
// window's end (another program destroyed it) lose the overlay; restoring it makes it anew.
// Everything runs on the user-interface thread and never waits for the server except where
// said.

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>

#include "platform/desktop.h"
#include "platform/overlay.h"
#include "platform/x11/own_connection.h"

namespace marivelle::platform::x11 {

class DesktopOverlayDisplay final : public OverlayDisplay {
 public:
  // The primary screen's rectangle on the root window, asked whenever the overlay is placed:
  // the overlay's destination is given from its top-left corner, as every rectangle of the
  // program's screens is.
  using PrimaryScreen = std::function<Rect()>;

  // The connection outlives the display and everything it makes.
  DesktopOverlayDisplay(OwnConnection& connection, PrimaryScreen primaryScreen,
                        std::ostream* diagnostics);
  ~DesktopOverlayDisplay() override;

  // Null when the root window's visual cannot take the frames as they are or the server
  // shares no memory with us.
  std::unique_ptr<OverlayDevice> createDevice() override;

  // Takes what the server has said since the last call: exposures are drawn again, the
  // losses noted. Called when the connection becomes readable, and by the overlay itself.
  void handleEvents();

  // What the desktop's background shows now: a colour, or (nothing) a wallpaper. Until told,
  // the key is taken to show.
  void backgroundShown(std::optional<DesktopColour> colour);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace marivelle::platform::x11
