#pragma once
// The dialog toolkit on Qt Widgets: property sheets as QDialogs with a QTabWidget, sliders
// as QSlider, check boxes, labels, a read-only QLineEdit, push buttons, and the folder
// browser as a QFileDialog for directories. A modeless sheet's page procedures run when the
// program's loop offers it a message (it posts kWmSheetNotify to its owner through the
// window system's queue for that); a modal one runs its own loop. Needs a QApplication on
// this thread, which must outlive the toolkit.

#include <QPointer>
#include <map>
#include <vector>

#include "platform/dialog.h"

class QWidget;

namespace marivelle::platform {

class PropertySheet;
class QtWindowSystem;

class QtDialogs final : public DialogToolkit {
 public:
  explicit QtDialogs(QtWindowSystem& windows);
  ~QtDialogs() override;
  QtDialogs(const QtDialogs&) = delete;
  QtDialogs& operator=(const QtDialogs&) = delete;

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

  // For tests and diagnostics: the sheet behind a handle (a modal one while it is open),
  // or null.
  PropertySheet* sheet(SheetHandle sheet) const;

 private:
  QWidget* widget(PageHandle page, int id) const;
  template <typename T>
  T* control(PageHandle page, int id) const;

  QtWindowSystem& windows_;
  std::map<SheetHandle, PropertySheet*> sheets_;
  // Sheets destroyed from inside their own procedures go when Qt's loop next runs.
  std::vector<QPointer<PropertySheet>> retired_;
  SheetHandle nextHandle_ = 1;
};

}  // namespace marivelle::platform
