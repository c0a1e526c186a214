#pragma once
// The desktop's background, as desktop mode takes it over and gives it back: the colour the
// desktop shows where nothing covers it, the wallpaper over that colour, and (where the
// desktop has one) the HTML desktop with its own wallpaper. Desktop mode paints the
// background in the overlay's colour key and takes the wallpaper away, so the overlay shows
// behind every window; at the end everything is put back as it was.
//
// A wallpaper is named by text the backend itself wrote: what wallpaper() says, given back
// to setWallpaper(), puts the same wallpaper back, also in another process after a crash.
// Such text may come back from the option store, so a backend checks it and refuses what it
// did not write. One instance per process; every call is made on the user-interface thread.
// platform/x11/ serves the X desktop (the root window), platform/memory/ the tests.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace marivelle::platform {

struct DesktopColour {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const DesktopColour&, const DesktopColour&) = default;
};

// The longest wallpaper text kept: the room of the classic wallpaper setting.
inline constexpr std::size_t kMaxWallpaperText = 511;

struct WallpaperSetting {
  enum class State {
    Read,        // `text` is the wallpaper in force; empty: none
    NoSetting,   // the desktop keeps no wallpaper setting at all: there is nothing to remove
    Unreadable,  // the setting exists but cannot be read (or is longer than kMaxWallpaperText)
  };
  State state = State::NoSetting;
  std::string text;
};

// The HTML desktop (Active Desktop): a desktop of its own over the classic one, with its own
// wallpaper and items.
class ActiveDesktop {
 public:
  virtual ~ActiveDesktop() = default;
  // Nothing when the question fails.
  virtual std::optional<std::string> wallpaper() = 0;
  virtual void setWallpaper(std::string_view text) = 0;
  // Its items and itself on or off.
  virtual void setItemOptions(bool itemsEnabled, bool activeDesktopOn) = 0;
  enum class Apply { All, Refresh };
  virtual void applyChanges(Apply what) = 0;
};

class DesktopBackground {
 public:
  virtual ~DesktopBackground() = default;

  // Names this desktop among all the user may run on (a display), so that what was saved on
  // one is given back on that one only. Printable text, no backslash.
  virtual std::string identity() const = 0;

  // The colour shown where no wallpaper covers the background.
  virtual DesktopColour backgroundColour() = 0;
  // Takes effect where no wallpaper is in force; otherwise it is kept for when there is none.
  virtual void setBackgroundColour(DesktopColour colour) = 0;

  virtual WallpaperSetting wallpaper() = 0;
  // Empty text takes the wallpaper away, so the background colour shows. Text this backend
  // did not write, or a wallpaper that no longer exists, changes nothing: false then.
  virtual bool setWallpaper(std::string_view text) = 0;

  // Whether the HTML desktop is on.
  virtual bool htmlDesktopOn() = 0;
  // The HTML desktop's interface, or null where the desktop has none.
  virtual std::unique_ptr<ActiveDesktop> createActiveDesktop() = 0;
};

}  // namespace marivelle::platform
