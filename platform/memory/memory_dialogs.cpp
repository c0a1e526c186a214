/*
 * Keeps each dialog sheet as a record in a map keyed by handle and passes user actions on to the
 * pages' procedures. An action that alters a record does so at once; the news of it goes through
 * queue into the sheet's pending list, which deliver drains, calling notify to run the page's
 * procedure. A procedure may destroy the sheet being served, so code that carries on after one has
 * run looks the sheet up again by handle. Destroyed sheets keep their map entry: find treats them
 * as gone, while sheet and sheetsOpened still see them.
 */
#include "platform/memory/memory_dialogs.h"

#include <algorithm>

namespace marivelle::platform {

SheetHandle MemoryDialogs::openSheet(const SheetDefinition& definition, WindowHandle owner,
                                   bool modeless) {
  const SheetHandle handle = nextHandle_++;
  // Set before a page procedure or the modal user runs, so that both can already get this sheet
  // from lastSheet.
  lastSheet_ = handle;
  Sheet& sheet = sheets_[handle];
  sheet.state.caption = definition.caption;
  sheet.state.owner = owner;
  sheet.state.modeless = modeless;
  for (const PageDefinition& page : definition.pages) {
    PageState state;
    state.title = page.title;
    for (const ControlDefinition& control : page.controls) {
      ControlState c;
      c.definition = control;
      c.text = control.text;
      state.controls.push_back(std::move(c));
    }
    sheet.state.pages.push_back(std::move(state));
    sheet.procedures.push_back(page.procedure);
  }
  // A sheet without pages is over at once: it counts as opened but not as alive, no procedure
  // runs, and a modeless caller gets a handle for which sheetEnded is already true.
  if (sheet.state.pages.empty()) {
    sheet.state.ended = sheet.state.destroyed = true;
    return modeless ? handle : 0;
  }
  // The nearest existing page is taken: with three pages, 7 becomes 2 and -1 becomes 0. createPage
  // indexes without a check, so the clamp has to come first.
  sheet.state.currentPage =
      std::clamp(definition.startPage, 0, static_cast<int>(sheet.state.pages.size()) - 1);
  createPage(handle, sheet.state.currentPage);
  if (modeless) return handle;

  // The user function may have ended or destroyed the sheet itself, hence the fresh lookup. Ending
  // comes before destroySheet, so procedures that hear of the destruction already see sheetEnded
  // as true.
  if (modalUser_) modalUser_(handle);
  if (Sheet* s = find(handle); s != nullptr && !s->state.ended) s->state.ended = true;
  destroySheet(handle);
  return 0;
}

// Null for an unknown handle and for a destroyed sheet alike. Opening other sheets does not move a
// map entry, so the pointer outlasts that, but after a procedure has run the sheet may count as
// destroyed.
MemoryDialogs::Sheet* MemoryDialogs::find(SheetHandle sheet) {
  const auto it = sheets_.find(sheet);
  return it == sheets_.end() || it->second.state.destroyed ? nullptr : &it->second;
}

const MemoryDialogs::Sheet* MemoryDialogs::find(SheetHandle sheet) const {
  const auto it = sheets_.find(sheet);
  return it == sheets_.end() || it->second.state.destroyed ? nullptr : &it->second;
}

// Unlike find, this still answers after destruction, so a sheet's final state can be read.
const MemoryDialogs::SheetState* MemoryDialogs::sheet(SheetHandle sheet) const {
  const auto it = sheets_.find(sheet);
  return it == sheets_.end() ? nullptr : &it->second.state;
}

int MemoryDialogs::sheetsAlive() const {
  return static_cast<int>(std::count_if(sheets_.begin(), sheets_.end(),
                                        [](const auto& s) { return !s.second.state.destroyed; }));
}

// Gives null unless the sheet is alive and the page created, which makes the setters below do
// nothing and the getters return false or 0. Id 0 matches no control, and where an id repeats the
// first control wins.
MemoryDialogs::ControlState* MemoryDialogs::findControl(PageHandle page, int id) {
  Sheet* s = find(page.sheet);
  if (s == nullptr || page.index < 0 || page.index >= static_cast<int>(s->state.pages.size()))
    return nullptr;
  PageState& p = s->state.pages[static_cast<std::size_t>(page.index)];
  if (!p.created || id == 0) return nullptr;
  for (ControlState& c : p.controls)
    if (c.definition.id == id) return &c;
  return nullptr;
}

const MemoryDialogs::ControlState* MemoryDialogs::findControl(PageHandle page, int id) const {
  // The search changes nothing, so the cast merely lets both overloads share one loop.
  return const_cast<MemoryDialogs*>(this)->findControl(page, id);
}

const MemoryDialogs::ControlState* MemoryDialogs::control(PageHandle page, int id) const {
  return findControl(page, id);
}

// --- delivery ---

void MemoryDialogs::queue(SheetHandle handle, Item item) {
  Sheet* s = find(handle);
  if (s == nullptr) return;
  s->pending.push_back(item);
  // A modeless sheet posts only when its list was empty, because one delivery drains everything:
  // three actions before the loop runs cause a single message, posted with the first.
  if (!s->state.modeless) {
    deliver(handle);
  } else if (s->pending.size() == 1) {
    windows_.postMessage({s->state.owner, kWmSheetNotify, handle, 0});
  }
}

void MemoryDialogs::deliver(SheetHandle handle) {
  for (;;) {
    Sheet* s = find(handle);
    // Once the sheet has ended, items still waiting stay undelivered.
    if (s == nullptr || s->pending.empty() || s->state.ended) return;
    // Copied and removed before it is handled: a procedure that plays another action on a modal
    // sheet re-enters deliver, which must not meet this item again.
    const Item item = s->pending.front();
    s->pending.erase(s->pending.begin());
    switch (item.kind) {
      case Pending::Create:
        createPage(handle, item.notification.page.index);
        break;
      case Pending::Notify:
        notify(handle, item.notification);
        break;
      case Pending::Ok:
        // Only created pages are asked to apply: with pages 0 and 2 of three created, page 1 hears
        // nothing. The sheet ends after the last of them, so sheetEnded is still false while they
        // apply.
        for (std::size_t i = 0; i < s->state.pages.size(); ++i) {
          if (!s->state.pages[i].created) continue;
          notify(handle, {PageEvent::Apply, {handle, static_cast<int>(i)}, 0, 0});
          s = find(handle);
          if (s == nullptr) return;
        }
        s->state.ended = true;
        break;
      case Pending::Cancel:
        s->state.ended = true;
        break;
    }
  }
}

// The index must be in range; openSheet clamps it and showPage checks it. Choosing a new tab twice
// before delivery queues two creations, and the second stops here.
void MemoryDialogs::createPage(SheetHandle handle, int index) {
  Sheet* s = find(handle);
  if (s == nullptr || s->state.pages[static_cast<std::size_t>(index)].created) return;
  // Marked before Initialise is sent, since findControl finds nothing on an uncreated page and the
  // procedure could not set up its controls.
  s->state.pages[static_cast<std::size_t>(index)].created = true;
  notify(handle, {PageEvent::Initialise, {handle, index}, 0, 0});
}

void MemoryDialogs::notify(SheetHandle handle, const PageNotification& notification) {
  const Sheet* s = find(handle);
  if (s == nullptr) return;
  // A copy: the procedure may open or destroy sheets.
  const PageProcedure procedure = s->procedures[static_cast<std::size_t>(notification.page.index)];
  if (procedure) procedure(notification);
}

// Any message offered triggers delivery, but only the sheet's own notification is reported as
// taken; for others the result is false even if procedures ran.
bool MemoryDialogs::offerMessage(SheetHandle sheet, const Message& message) {
  deliver(sheet);
  return message.message == kWmSheetNotify && message.wParam == sheet;
}

bool MemoryDialogs::sheetEnded(SheetHandle sheet) const {
  const Sheet* s = find(sheet);
  return s == nullptr || s->state.ended;
}

// Created pages hear Destroyed while the sheet can still be found, so their procedures can read
// its controls one last time. Waiting actions are dropped first. A second call on a destroyed
// sheet does nothing.
void MemoryDialogs::destroySheet(SheetHandle handle) {
  Sheet* s = find(handle);
  if (s == nullptr) return;
  s->pending.clear();
  for (std::size_t i = 0; i < s->state.pages.size(); ++i) {
    if (!s->state.pages[i].created) continue;
    notify(handle, {PageEvent::Destroyed, {handle, static_cast<int>(i)}, 0, 0});
    s = find(handle);
    if (s == nullptr) return;
  }
  s->state.ended = true;
  s->state.destroyed = true;
}

void MemoryDialogs::bringToFront(SheetHandle sheet) {
  if (Sheet* s = find(sheet)) ++s->state.frontRequests;
}

// --- the controls ---

void MemoryDialogs::setChecked(PageHandle page, int id, bool checked) {
  if (ControlState* c = findControl(page, id)) c->checked = checked;
}

bool MemoryDialogs::isChecked(PageHandle page, int id) const {
  const ControlState* c = findControl(page, id);
  return c != nullptr && c->checked;
}

void MemoryDialogs::setSliderRange(PageHandle page, int id, int minimum, int maximum) {
  ControlState* c = findControl(page, id);
  if (c == nullptr) return;
  c->minimum = minimum;
  // Keeps minimum no greater than maximum, which every later clamp of the position relies on: a
  // range of 10 to 5 becomes 10 to 10, and a position of 0 moves to 10.
  c->maximum = std::max(minimum, maximum);
  c->position = std::clamp(c->position, c->minimum, c->maximum);
}

// The program's own change queues no SliderMoved, unlike moveSlider.
void MemoryDialogs::setSliderPosition(PageHandle page, int id, int position) {
  if (ControlState* c = findControl(page, id))
    c->position = std::clamp(position, c->minimum, c->maximum);
}

void MemoryDialogs::setSliderTicks(PageHandle page, int id, int every) {
  if (ControlState* c = findControl(page, id)) c->ticks = std::max(every, 0);
}

int MemoryDialogs::sliderPosition(PageHandle page, int id) const {
  const ControlState* c = findControl(page, id);
  return c != nullptr ? c->position : 0;
}

void MemoryDialogs::setControlText(PageHandle page, int id, const std::string& text) {
  if (ControlState* c = findControl(page, id)) c->text = text;
}

void MemoryDialogs::setControlColour(PageHandle page, int id, Colour colour) {
  if (ControlState* c = findControl(page, id)) c->colour = colour;
}

void MemoryDialogs::setControlEnabled(PageHandle page, int id, bool enabled) {
  if (ControlState* c = findControl(page, id)) c->enabled = enabled;
}

void MemoryDialogs::setSelection(PageHandle page, int id, int index) {
  ControlState* c = findControl(page, id);
  if (c == nullptr || c->definition.items.empty()) return;
  c->selection = std::clamp(index, 0, static_cast<int>(c->definition.items.size()) - 1);
}

int MemoryDialogs::selection(PageHandle page, int id) const {
  const ControlState* c = findControl(page, id);
  return c != nullptr ? c->selection : 0;
}

std::optional<std::string> MemoryDialogs::browseForFolder(PageHandle page, const std::string& title,
                                                        const std::string& startFolder) {
  // Recorded whatever the outcome. The choice is not used up, so later calls return it until
  // setFolderChoice changes it.
  browseCalls_.push_back({page, title, startFolder});
  return folderChoice_;
}

// --- the user's side ---

bool MemoryDialogs::reachable(PageHandle page, const ControlState* control) const {
  return control != nullptr && control->enabled && onShow(page);
}

// currentPage is kept in range for a live sheet, so the match with page.index must be tested
// before that index is used on the list.
bool MemoryDialogs::onShow(PageHandle page) const {
  const Sheet* s = find(page.sheet);
  return s != nullptr && !s->dismissed && s->state.currentPage == page.index &&
         s->state.pages[static_cast<std::size_t>(page.index)].created;
}

bool MemoryDialogs::showPage(SheetHandle sheet, int index) {
  Sheet* s = find(sheet);
  if (s == nullptr || s->dismissed || index < 0 || index >= static_cast<int>(s->state.pages.size()))
    return false;
  // The tab changes at once, but on a modeless sheet a new page is created only on delivery; until
  // then its controls refuse moveSlider, click and choose.
  s->state.currentPage = index;
  if (!s->state.pages[static_cast<std::size_t>(index)].created)
    queue(sheet, {Pending::Create, {PageEvent::Initialise, {sheet, index}, 0, 0}});
  return true;
}

bool MemoryDialogs::moveSlider(PageHandle page, int id, int position) {
  ControlState* c = findControl(page, id);
  if (!reachable(page, c) || c->definition.kind != ControlKind::Slider) return false;
  c->position = std::clamp(position, c->minimum, c->maximum);
  // The notification carries the position of this drag. If a modeless slider goes to 30 and then
  // 60 before delivery, the first one says 30 while sliderPosition already gives 60.
  queue(page.sheet, {Pending::Notify, {PageEvent::SliderMoved, page, id, c->position}});
  return true;
}

bool MemoryDialogs::click(PageHandle page, int id) {
  ControlState* c = findControl(page, id);
  if (!reachable(page, c)) return false;
  // The check box flips before its Command is queued, so the procedure reads the new state with
  // isChecked.
  if (c->definition.kind == ControlKind::CheckBox) {
    c->checked = !c->checked;
  } else if (c->definition.kind != ControlKind::PushButton) {
    return false;
  }
  queue(page.sheet, {Pending::Notify, {PageEvent::Command, page, id, 0}});
  return true;
}

// An index outside the list is refused here, where setSelection would clamp it. Choosing the line
// already selected still sends a Command.
bool MemoryDialogs::choose(PageHandle page, int id, int index) {
  ControlState* c = findControl(page, id);
  if (!reachable(page, c) || c->definition.kind != ControlKind::DropDownList || index < 0 ||
      index >= static_cast<int>(c->definition.items.size()))
    return false;
  c->selection = index;
  queue(page.sheet, {Pending::Notify, {PageEvent::Command, page, id, index}});
  return true;
}

bool MemoryDialogs::pressOk(SheetHandle sheet) {
  Sheet* s = find(sheet);
  if (s == nullptr || s->dismissed) return false;
  // Blocks further user actions straight away, although the sheet ends only when the item is
  // delivered.
  s->dismissed = true;
  queue(sheet, {Pending::Ok, {}});
  return true;
}

bool MemoryDialogs::pressCancel(SheetHandle sheet) {
  Sheet* s = find(sheet);
  if (s == nullptr || s->dismissed) return false;
  s->dismissed = true;
  queue(sheet, {Pending::Cancel, {}});
  return true;
}

}  // namespace marivelle::platform
