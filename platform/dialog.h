#pragma once
// What the program needs of a dialog toolkit: a property sheet of a few pages, each a fixed
// table of controls placed in dialog units, with OK and Cancel. The program's options are
// one such sheet. A page is created when it is first shown and hears of it, of the user's
// slider moves and clicks, of OK and of its destruction through its page procedure; the
// procedure sets and reads the page's controls by their ids.
//
// The procedures never run from inside the toolkit's own event handling. A modal sheet
// calls them from its own loop. A modeless one keeps what the user did and posts
// kWmSheetNotify to its owner; the program's loop offers every message to the sheet
// (offerMessage), which is when the procedures run, and destroys the sheet once the user
// ended it with OK or Cancel (sheetEnded). One instance per process; every call is made on
// the user-interface thread. platform/qt/ serves the real desktop, platform/memory/ the tests.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/messages.h"

namespace marivelle::platform {

// A modeless sheet; 0 is none.
using SheetHandle = std::uintptr_t;

// Posted to a modeless sheet's owner when the sheet has something for its pages; wParam
// is the sheet. Taken by offerMessage.
inline constexpr std::uint32_t kWmSheetNotify = 0x8000 + 0x51;

// One page of one sheet.
struct PageHandle {
  SheetHandle sheet = 0;
  int index = 0;
  friend bool operator==(const PageHandle&, const PageHandle&) = default;
};

enum class ControlKind {
  GroupBox,      // a frame with a title around other controls
  CheckBox,      // a click toggles it and is reported as a command
  Slider,        // horizontal, whole positions in a range
  Label,         // static text; its background can be given a colour
  ReadOnlyEdit,  // one line of text the user can select and scroll, not change
  PushButton,    // a click is reported as a command
  Picture,       // a picture the program carries, by its resource number
  DropDownList,  // one of a fixed list of lines, chosen from a list that drops down
};

// A rectangle in dialog units: a quarter of the dialog font's average character width
// across, an eighth of its height down.
struct DialogRect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct ControlDefinition {
  ControlKind kind = ControlKind::Label;
  int id = 0;  // how the page addresses it; 0 for a control it never addresses
  std::string text;
  DialogRect at;
  int picture = 0;  // the resource number of a Picture
  std::vector<std::string> items = {};  // the lines of a DropDownList, in order
};

enum class PageEvent {
  Initialise,   // the page was created, its controls exist; shown right after
  SliderMoved,  // the user moved slider `control`; `position` is where it was then
  Command,      // the user clicked push button or check box `control`, or chose line
                // `position` of drop-down list `control`
  Apply,        // OK: every page created so far hears it, in page order
  Destroyed,    // the sheet is going; its controls can no longer be reached
};

struct PageNotification {
  PageEvent event = PageEvent::Initialise;
  PageHandle page;
  int control = 0;
  int position = 0;
};

using PageProcedure = std::function<void(const PageNotification& notification)>;

struct PageDefinition {
  std::string title;                        // shown on its tab
  DialogRect size;                          // only width and height count
  std::vector<ControlDefinition> controls;  // in tab order
  PageProcedure procedure;
};

// Captioned `caption` with the program icon; OK and Cancel only, no Apply and no help button.
struct SheetDefinition {
  std::string caption;
  std::vector<PageDefinition> pages;
  int startPage = 0;
};

struct Colour {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

class DialogToolkit {
 public:
  virtual ~DialogToolkit() = default;

  // Shows the sheet on its start page, which is created (and initialised) before anything
  // shows. Modal: returns once the user has ended the sheet and its pages have been
  // destroyed, with 0. Modeless: returns its handle at once; it lives until destroySheet.
  // `owner` (0: none) is one of the program's windows; the sheet stays above it.
  virtual SheetHandle openSheet(const SheetDefinition& sheet, WindowHandle owner,
                                bool modeless) = 0;
  // Runs the page procedures for what the user did since the last call, and says whether
  // `message` was the sheet's own (then it must not be dispatched).
  virtual bool offerMessage(SheetHandle sheet, const Message& message) = 0;
  // The user ended the sheet with OK or Cancel (its pages have heard of an OK): it has no
  // current page any more and waits to be destroyed. Also true for a sheet that is gone.
  virtual bool sheetEnded(SheetHandle sheet) const = 0;
  // Every created page hears Destroyed, then the sheet goes; what the user did that the
  // pages have not heard of yet is dropped. Harmless for a sheet that is gone.
  virtual void destroySheet(SheetHandle sheet) = 0;
  // Raises the sheet above the program's other windows and gives it the keyboard.
  virtual void bringToFront(SheetHandle sheet) = 0;

  // --- the controls of a created page, by id; a control that is not there is ignored ---
  virtual void setChecked(PageHandle page, int id, bool checked) = 0;
  virtual bool isChecked(PageHandle page, int id) const = 0;
  // The position is kept within the range.
  virtual void setSliderRange(PageHandle page, int id, int minimum, int maximum) = 0;
  virtual void setSliderPosition(PageHandle page, int id, int position) = 0;
  // A tick mark every `every` positions; 0: none.
  virtual void setSliderTicks(PageHandle page, int id, int every) = 0;
  virtual int sliderPosition(PageHandle page, int id) const = 0;
  // The text of a label, check box, push button, group box or edit box. Bytes are UTF-8,
  // except in an edit box, which shows a path in the file system's encoding.
  virtual void setControlText(PageHandle page, int id, const std::string& text) = 0;
  // Paints a label's background in the colour, behind its text.
  virtual void setControlColour(PageHandle page, int id, Colour colour) = 0;
  // A greyed-out control shows that it means nothing at the moment and takes no input until
  // it is enabled again; every control starts enabled.
  virtual void setControlEnabled(PageHandle page, int id, bool enabled) = 0;
  // The line of a drop-down list shown as chosen, counted from 0; kept within its lines.
  virtual void setSelection(PageHandle page, int id, int index) = 0;
  virtual int selection(PageHandle page, int id) const = 0;

  // The folder browser, modal, above the page's sheet: local folders only, starting at
  // `startFolder` when it is one. The folder's path, or nothing when the user cancelled
  // or chose something that is no local folder.
  virtual std::optional<std::string> browseForFolder(PageHandle page, const std::string& title,
                                                     const std::string& startFolder) = 0;
};

}  // namespace marivelle::platform
