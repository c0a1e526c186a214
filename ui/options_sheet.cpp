#include "ui/options_sheet.h"

#include <utility>

#include "ui/help_page.h"

namespace marivelle::ui {

OptionsSheet::~OptionsSheet() {
  close();
}

void OptionsSheet::open(platform::WindowHandle owner, int startPage, bool modeless,
                        Procedures procedures) {
  if (dialogs_ == nullptr || (modeless && isOpen())) return;
  // A sheet starts from the settings in force; nothing of an earlier one is left to undo.
  edits.keep();
  platform::SheetDefinition sheet;
  sheet.caption = std::string(kSheetCaption);
  sheet.startPage = startPage;
  sheet.pages = {waterPageDefinition(), displayPageDefinition(), helpPageDefinition()};
  sheet.pages[kWaterPage].procedure = std::move(procedures.water);
  sheet.pages[kDisplayPage].procedure = std::move(procedures.display);
  const platform::SheetHandle handle = dialogs_->openSheet(sheet, owner, modeless);
  if (modeless) sheet_ = handle;
}

void OptionsSheet::close() {
  if (!isOpen()) return;
  // Cleared first: a page that hears of its end finds no sheet to close again.
  const platform::SheetHandle handle = std::exchange(sheet_, 0);
  dialogs_->destroySheet(handle);
}

bool OptionsSheet::offerMessage(const platform::Message& message) {
  if (!isOpen()) return false;
  // The copy lets the check below notice that sheet_ was cleared or replaced during the call.
  const platform::SheetHandle handle = sheet_;
  const bool taken = dialogs_->offerMessage(handle, message);
  // A page's procedure may have closed it meanwhile.
  if (sheet_ == handle && dialogs_->sheetEnded(handle)) close();
  return taken;
}

void OptionsSheet::bringToFront() {
  if (isOpen()) dialogs_->bringToFront(sheet_);
}

}  // namespace marivelle::ui
