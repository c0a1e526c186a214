#pragma once
// The desktop's background in memory: a colour, a wallpaper setting a test can make
// missing or unreadable, and, when a test asks for one, an HTML desktop with a wallpaper of
// its own. Every change is recorded in order, so a test can check what was changed, in
// which order, and that everything was put back.

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace marivelle::platform {

class MemoryDesktop : public DesktopBackground {
 public:
  std::string identity() const override { return identity_; }
  DesktopColour backgroundColour() override { return colour_; }
  void setBackgroundColour(DesktopColour colour) override;
  WallpaperSetting wallpaper() override;
  bool setWallpaper(std::string_view text) override;
  bool htmlDesktopOn() override { return htmlOn_; }
  std::unique_ptr<ActiveDesktop> createActiveDesktop() override;

  // --- scripting ---
  void setIdentity(std::string identity) { identity_ = std::move(identity); }
  void setColour(DesktopColour colour) { colour_ = colour; }
  void setWallpaperText(std::string text) { wallpaper_ = std::move(text); }
  void setWallpaperState(WallpaperSetting::State state) { wallpaperState_ = state; }
  // The wallpapers setWallpaper refuses, as text the backend did not write or that names a
  // wallpaper gone since.
  void refuseWallpaper(std::string text) { refused_.push_back(std::move(text)); }
  // An HTML desktop exists (created by createActiveDesktop), on or off, with this wallpaper.
  void offerActiveDesktop(bool on, std::string wallpaper);

  // --- what there is now, and what happened ---
  DesktopColour colour() const { return colour_; }
  const std::string& wallpaperText() const { return wallpaper_; }
  // Each change as a line: "colour 1 1 1", "wallpaper <text>", "active wallpaper <text>",
  // "active options <items> <on>", "active apply all|refresh".
  const std::vector<std::string>& changes() const { return changes_; }
  void forgetChanges() { changes_.clear(); }

 private:
  friend class MemoryActiveDesktop;
  std::string identity_ = "memory";
  DesktopColour colour_{0, 0, 0};
  std::string wallpaper_;
  WallpaperSetting::State wallpaperState_ = WallpaperSetting::State::Read;
  std::vector<std::string> refused_;
  bool activeOffered_ = false, htmlOn_ = false;
  std::string activeWallpaper_;
  std::vector<std::string> changes_;
};

}  // namespace marivelle::platform
