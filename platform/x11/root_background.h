#pragma once
// The X desktop's background: the root window's. Its colour is the root's background pixel;
// its wallpaper is the pixmap a wallpaper setter (feh, hsetroot, xwallpaper, Esetroot) made
// the root's background and named in the _XROOTPMAP_ID property, which compositing managers
// and see-through terminals paint from. The setter keeps the pixmap alive after it exits
// (it retains its resources), so naming it again gives the same wallpaper back, also from
// another process after a crash.
//
// The protocol cannot read a window's background back: it is read from a small window that
// shows its parent's background, mapped for the moment of the reading on top of everything.
// The colour is its first pixel. The property only says which pixmap a setter last made the
// background, not that it still is one (xsetroot -solid leaves it standing): a wallpaper is
// in force only while the background shows that pixmap's pixels. Taking the wallpaper away
// leaves ESETROOT_PMAP_ID, the setter's own record, as it is, so a wallpaper set meanwhile
// still frees the old one.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/x11/own_connection.h"

namespace marivelle::platform::x11 {

class RootBackground final : public DesktopBackground {
 public:
  explicit RootBackground(OwnConnection& connection);

  std::string identity() const override { return connection_.identity(); }
  DesktopColour backgroundColour() override;
  // While a wallpaper is in force the colour is only kept, for when it goes.
  void setBackgroundColour(DesktopColour colour) override;
  // The wallpaper as "x11 root pixmap 0xID WxHxDEPTH"; empty when none is named or the one
  // named is gone. Unreadable only when the server cannot be asked.
  WallpaperSetting wallpaper() override;
  bool setWallpaper(std::string_view text) override;
  bool htmlDesktopOn() override { return false; }

  // Told of every change of what the background shows: a colour, or (nothing) a wallpaper.
  using Observer = std::function<void(std::optional<DesktopColour> shown)>;
  void setObserver(Observer observer) { observer_ = std::move(observer); }
  std::unique_ptr<ActiveDesktop> createActiveDesktop() override { return nullptr; }

 private:
  struct Pixmap {
    std::uint32_t id = 0;
    int width = 0, height = 0, depth = 0;
  };
  // The pixmap _XROOTPMAP_ID names, when it exists and the background shows it; nothing
  // when the question failed.
  std::optional<std::optional<Pixmap>> wallpaperInForce();
  // The background's pixels over the top-left corner of the root, kProbeSide a side, as the
  // root's visual has them; empty when they cannot be read.
  std::vector<std::uint32_t> readBackground();
  std::optional<DesktopColour> readColour();
  void showColour(DesktopColour colour);

  OwnConnection& connection_;
  std::uint32_t rootPixmapAtom_ = 0;
  std::optional<DesktopColour> colour_;
  // The colour this program last showed on the background.
  std::optional<DesktopColour> painted_;
  Observer observer_;
};

// The text for a wallpaper pixmap, and the pixmap for a text; nothing for text of another kind.
std::string wallpaperText(std::uint32_t pixmap, int width, int height, int depth);
bool parseWallpaperText(std::string_view text, std::uint32_t* pixmap, int* width, int* height,
                        int* depth);

}  // namespace marivelle::platform::x11
