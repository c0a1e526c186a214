/*
 * Keeps the desktop's background in plain members and appends a line to changes_ for each change
 * made through the interfaces. The HTML desktop object has no state of its own but writes into the
 * MemoryDesktop that made it, so both kinds of change share one ordered list.
 */
#include "platform/memory/memory_desktop.h"

#include <algorithm>

namespace marivelle::platform {

class MemoryActiveDesktop final : public ActiveDesktop {
 public:
  explicit MemoryActiveDesktop(MemoryDesktop& d) : d_(d) {}
  std::optional<std::string> wallpaper() override { return d_.activeWallpaper_; }
  void setWallpaper(std::string_view text) override {
    d_.activeWallpaper_ = std::string(text);
    d_.changes_.push_back("active wallpaper " + d_.activeWallpaper_);
  }
  void setItemOptions(bool itemsEnabled, bool activeDesktopOn) override {
    // Only activeDesktopOn is kept, for htmlDesktopOn() to report; itemsEnabled just appears in
    // the recorded line.
    d_.htmlOn_ = activeDesktopOn;
    d_.changes_.push_back(std::string("active options ") + (itemsEnabled ? "1" : "0") + " " +
                          (activeDesktopOn ? "1" : "0"));
  }
  void applyChanges(Apply what) override {
    d_.changes_.push_back(what == Apply::All ? "active apply all" : "active apply refresh");
  }

 private:
  // Not owned: the MemoryDesktop must outlive the objects createActiveDesktop returned.
  MemoryDesktop& d_;
};

void MemoryDesktop::setBackgroundColour(DesktopColour colour) {
  colour_ = colour;
  changes_.push_back("colour " + std::to_string(colour.red) + " " + std::to_string(colour.green) +
                     " " + std::to_string(colour.blue));
}

WallpaperSetting MemoryDesktop::wallpaper() {
  WallpaperSetting s;
  s.state = wallpaperState_;
  // In the other two states the text stays empty, even if wallpaper_ holds one.
  if (s.state == WallpaperSetting::State::Read) s.text = wallpaper_;
  return s;
}

bool MemoryDesktop::setWallpaper(std::string_view text) {
  // A refusal returns before anything is stored or recorded.
  if (std::find(refused_.begin(), refused_.end(), text) != refused_.end()) return false;
  wallpaper_ = std::string(text);
  changes_.push_back("wallpaper " + wallpaper_);
  return true;
}

void MemoryDesktop::offerActiveDesktop(bool on, std::string wallpaper) {
  activeOffered_ = true;
  htmlOn_ = on;
  activeWallpaper_ = std::move(wallpaper);
}

std::unique_ptr<ActiveDesktop> MemoryDesktop::createActiveDesktop() {
  if (!activeOffered_) return nullptr;
  return std::make_unique<MemoryActiveDesktop>(*this);
}

}  // namespace marivelle::platform
