#pragma once
// The dialog toolkit in memory: sheets and their pages' controls as plain records, and the
// user's side of them for a test to play (a tab chosen, a slider dragged, a click, OK,
// Cancel, a folder chosen in the browser). As with the real toolkit, what the user does to
// a modeless sheet reaches its pages only when the program's loop offers the sheet a
// message (a kWmSheetNotify is posted to the owner for it); a modal sheet is played by a
// test's function inside openSheet, and its pages hear of each action at once.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/window_system.h"

namespace marivelle::platform {

class MemoryDialogs : public DialogToolkit {
 public:
  explicit MemoryDialogs(WindowSystem& windows) : windows_(windows) {}

  SheetHandle openSheet(const SheetDefinition& sheet, WindowHandle owner, bool modeless) override;
  bool offerMessage(SheetHandle sheet, const Message& message) override;
  bool sheetEnded(SheetHandle sheet) const override;
  void destroySheet(SheetHandle sheet) override;
  void bringToFront(SheetHandle sheet) override;

  void setChecked(PageHandle page, int id, bool checked) override;
  bool isChecked(PageHandle page, int id) const override;
  void setSliderRange(PageHandle page, int id, int minimum, int maximum) override;
  void setSliderPosition(PageHandle page, int id, int position) override;
  void setSliderTicks(PageHandle page, int id, int every) override;
  int sliderPosition(PageHandle page, int id) const override;
  void setControlText(PageHandle page, int id, const std::string& text) override;
  void setControlColour(PageHandle page, int id, Colour colour) override;
  void setControlEnabled(PageHandle page, int id, bool enabled) override;
  void setSelection(PageHandle page, int id, int index) override;
  int selection(PageHandle page, int id) const override;
  std::optional<std::string> browseForFolder(PageHandle page, const std::string& title,
                                             const std::string& startFolder) override;

  // --- the user's side; each is false, and does nothing, where a user could not do it ---
  // Plays a modal sheet: runs inside openSheet with the sheet's handle. A sheet it leaves
  // open (or every modal sheet, without one) is then cancelled, as by closing its window.
  void setModalUser(std::function<void(SheetHandle sheet)> user) { modalUser_ = std::move(user); }
  // Chooses the page's tab; a page shown for the first time is created.
  bool showPage(SheetHandle sheet, int index);
  // A greyed-out control takes none of these.
  // Drags a slider of the page on show to `position`, kept within the slider's range.
  bool moveSlider(PageHandle page, int id, int position);
  // Clicks a check box (which toggles it) or a push button of the page on show.
  bool click(PageHandle page, int id);
  // Chooses a line of a drop-down list of the page on show.
  bool choose(PageHandle page, int id, int index);
  bool pressOk(SheetHandle sheet);
  bool pressCancel(SheetHandle sheet);
  // What the next folder browsers return: a folder, or nothing (cancelled).
  void setFolderChoice(std::optional<std::string> folder) { folderChoice_ = std::move(folder); }

  // --- what is shown ---
  struct ControlState {
    ControlDefinition definition;
    bool checked = false;
    int minimum = 0, maximum = 100, position = 0, ticks = 0;
    int selection = 0;
    std::string text;  // starts as the definition's
    std::optional<Colour> colour;
    bool enabled = true;
  };
  struct PageState {
    std::string title;
    bool created = false;
    std::vector<ControlState> controls;
  };
  struct SheetState {
    std::string caption;
    WindowHandle owner = 0;
    bool modeless = false;
    int currentPage = 0;
    bool ended = false;
    bool destroyed = false;
    int frontRequests = 0;
    std::vector<PageState> pages;
  };
  const SheetState* sheet(SheetHandle sheet) const;
  const ControlState* control(PageHandle page, int id) const;
  // The sheet opened last (modal or not), or 0.
  SheetHandle lastSheet() const { return lastSheet_; }
  int sheetsOpened() const { return static_cast<int>(sheets_.size()); }
  // Sheets not destroyed yet.
  int sheetsAlive() const;

  struct BrowseCall {
    PageHandle page;
    std::string title;
    std::string startFolder;
  };
  const std::vector<BrowseCall>& browseCalls() const { return browseCalls_; }

 private:
  enum class Pending { Create, Notify, Ok, Cancel };
  struct Item {
    Pending kind = Pending::Notify;
    PageNotification notification;
  };
  struct Sheet {
    SheetState state;
    std::vector<PageProcedure> procedures;
    std::vector<Item> pending;
    bool dismissed = false;  // OK or Cancel pressed: the user can do nothing more to it
  };

  Sheet* find(SheetHandle sheet);
  const Sheet* find(SheetHandle sheet) const;
  ControlState* findControl(PageHandle page, int id);
  const ControlState* findControl(PageHandle page, int id) const;
  // What the user did goes to the sheet's loop: at once for a modal sheet, through the
  // program's loop for a modeless one.
  void queue(SheetHandle handle, Item item);
  void deliver(SheetHandle handle);
  void createPage(SheetHandle handle, int index);
  void notify(SheetHandle handle, const PageNotification& notification);
  // A page the user can reach: created and on show.
  bool onShow(PageHandle page) const;
  // A control of the page on show that is not greyed out.
  bool reachable(PageHandle page, const ControlState* control) const;

  WindowSystem& windows_;
  std::map<SheetHandle, Sheet> sheets_;
  SheetHandle nextHandle_ = 0x5000;
  SheetHandle lastSheet_ = 0;
  std::function<void(SheetHandle)> modalUser_;
  std::optional<std::string> folderChoice_;
  std::vector<BrowseCall> browseCalls_;
};

}  // namespace marivelle::platform
