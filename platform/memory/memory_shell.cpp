/*
 * Records the icons and menus asked for and turns simulated clicks and choices into messages
 * posted to the owning window. Icon clicks go through shownIcon, which needs a running host, and
 * then notify; a menu choice needs an open menu.
 */
#include "platform/memory/memory_shell.h"

#include <algorithm>

namespace marivelle::platform {

void MemoryShell::addTrayIcon(WindowHandle owner, std::uint32_t id, const std::string& tip) {
  iconCalls_.push_back({true, owner, id, tip});
  const auto same = [&](const Icon& icon) { return icon.owner == owner && icon.id == id; };
  // A second add with the same owner and id is logged but leaves the shown icon and its tip alone.
  if (std::none_of(icons_.begin(), icons_.end(), same)) icons_.push_back({owner, id, tip});
}

void MemoryShell::removeTrayIcon(WindowHandle owner, std::uint32_t id) {
  iconCalls_.push_back({false, owner, id, {}});
  std::erase_if(icons_, [&](const Icon& icon) { return icon.owner == owner && icon.id == id; });
}

void MemoryShell::trackPopupMenu(const std::vector<MenuItem>& items, Point at, WindowHandle owner) {
  menus_.push_back({items, at, owner});
  menuOpen_ = true;
}

// Matches by id alone, so of two owners using the same id the earlier icon answers. The pointer
// lasts only until icons_ changes.
const MemoryShell::Icon* MemoryShell::shownIcon(std::uint32_t id) const {
  if (!trayHost_) return nullptr;
  const auto it =
      std::find_if(icons_.begin(), icons_.end(), [id](const Icon& icon) { return icon.id == id; });
  return it != icons_.end() ? &*it : nullptr;
}

bool MemoryShell::iconShown(std::uint32_t id) const {
  return shownIcon(id) != nullptr;
}

bool MemoryShell::notify(std::uint32_t id, std::uint32_t mouseMessage) {
  const Icon* icon = shownIcon(id);
  if (icon == nullptr) return false;
  windows_.postMessage({icon->owner, kWmTrayNotify, id, static_cast<std::intptr_t>(mouseMessage)});
  return true;
}

bool MemoryShell::pressIconLeft(std::uint32_t id) {
  return notify(id, kWmLButtonDown);
}

bool MemoryShell::clickIconRight(std::uint32_t id) {
  return notify(id, kWmRButtonUp);
}

// Closes the menu on a match, so a second choice fails; an unknown command leaves it open.
bool MemoryShell::chooseMenuItem(std::uint16_t command) {
  if (!menuOpen_) return false;
  const Menu& menu = menus_.back();
  const auto it = std::find_if(menu.items.begin(), menu.items.end(),
                               [command](const MenuItem& item) { return item.command == command; });
  if (it == menu.items.end()) return false;
  menuOpen_ = false;
  windows_.postMessage({menu.owner, kWmCommand, command, 0});
  return true;
}

}  // namespace marivelle::platform
