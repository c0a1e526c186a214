#pragma once
// The options sheet, "Marivelle", with its pages "Water", "Display" and "Help": opened
// modal where the program was started for its options alone, modeless over the running
// water otherwise. The pages' procedures are the caller's (the application, which knows
// what an OK sets going, and what a sheet ended without it puts back); the pages' own work
// on their controls and on Settings is in WaterPage and DisplayPage, kept here for them with
// the record of what they changed.

#include <string_view>

#include "platform/dialog.h"
#include "platform/messages.h"
#include "ui/display_page.h"
#include "ui/water_page.h"

namespace marivelle::ui {

inline constexpr std::string_view kSheetCaption = "Marivelle";
enum OptionsPage : int { kWaterPage = 0, kDisplayPage = 1, kHelpPage = 2 };

class OptionsSheet {
 public:
  struct Procedures {
    platform::PageProcedure water;
    platform::PageProcedure display;
  };

  // Without a toolkit there are no options to show: nothing opens.
  explicit OptionsSheet(platform::DialogToolkit* dialogs) : dialogs_(dialogs) {}
  // A modeless sheet still open goes with it.
  ~OptionsSheet();
  OptionsSheet(const OptionsSheet&) = delete;
  OptionsSheet& operator=(const OptionsSheet&) = delete;

  // Modal: returns once the sheet has closed. Modeless: remembers the sheet and returns at
  // once; a second modeless one is not opened while it exists.
  void open(platform::WindowHandle owner, int startPage, bool modeless, Procedures procedures);
  // Whether a modeless sheet exists.
  bool isOpen() const { return sheet_ != 0; }
  // Destroys the modeless sheet.
  void close();
  // What the program's loop owes a modeless sheet for every message while it exists: its
  // pages hear what the user did, and once the user ended it with OK or Cancel it is
  // destroyed. True when the message was the sheet's own and must not be dispatched.
  bool offerMessage(const platform::Message& message);
  void bringToFront();

  platform::DialogToolkit* dialogs() const { return dialogs_; }
  WaterPage water;
  DisplayPage display;
  // What the pages changed in Settings since the sheet opened and before an OK.
  SettingsEdits edits;

 private:
  platform::DialogToolkit* dialogs_;
  platform::SheetHandle sheet_ = 0;
};

}  // namespace marivelle::ui
