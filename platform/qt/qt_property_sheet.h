#pragma once
// One property sheet as a QDialog: a tab per page above OK and Cancel, each page's controls
// placed by their dialog-unit rectangles in the dialog's font, and made when the page is
// first shown. Qt's handlers only note what the user did (and call `wake` when the sheet
// had nothing noted before); the page procedures run from deliverPending, which the
// toolkit calls from the program's loop or from a modal sheet's own.

#include <QDialog>
#include <QPointer>
#include <QWindow>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "platform/dialog.h"
#include "platform/qt/qt_dialog_units.h"

class QDialogButtonBox;
class QTabWidget;

namespace marivelle::platform {

class PropertySheet final : public QDialog {
 public:
  PropertySheet(SheetHandle handle, const SheetDefinition& definition, std::function<void()> wake);
  ~PropertySheet() override;

  SheetHandle handle() const { return handle_; }
  // Keeps the sheet above one of the program's windows (null: none).
  void setOwner(QWindow* owner);
  QWindow* owner() const { return owner_; }
  // Makes the start page, shows the sheet and gives the start page's first control the
  // keyboard.
  void start();
  // The page procedures hear what the user did, in the order it was done.
  void deliverPending();
  bool delivering() const { return delivering_; }
  bool ended() const { return ended_; }
  // Every created page hears Destroyed; from then on no control can be reached.
  void destroyPages();

  // The control `id` of a created page, or null.
  QWidget* control(int page, int id) const;
  // For tests and diagnostics.
  QTabWidget* tabs() const { return tabs_; }
  QDialogButtonBox* buttons() const { return buttons_; }
  const DialogUnits& units() const { return units_; }
  bool pageCreated(int page) const;

 protected:
  void done(int result) override;

 private:
  enum class Pending { Create, Notify, Ok, Cancel };
  struct Item {
    Pending kind = Pending::Notify;
    PageNotification notification;
  };
  struct Page {
    PageDefinition definition;
    QWidget* widget = nullptr;  // owned by the tabs
    bool created = false;
    bool creationNoted = false;
    std::vector<std::pair<int, QWidget*>> controls;
  };

  void note(Item item);
  void createPage(int index);
  void notify(const PageNotification& notification);
  QWidget* makeControl(int page, const ControlDefinition& definition);

  const SheetHandle handle_;
  const std::function<void()> wake_;
  DialogUnits units_;
  QTabWidget* tabs_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
  QPointer<QWindow> owner_;
  std::vector<Page> pages_;
  std::deque<Item> pending_;
  bool delivering_ = false;
  bool dismissed_ = false;  // OK or Cancel noted
  bool ended_ = false;
  bool destroyed_ = false;
};

}  // namespace marivelle::platform
