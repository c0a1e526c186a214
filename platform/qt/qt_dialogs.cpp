/*
 * Maps sheet handles to Qt property sheets and turns each control call into a call on the widget
 * found through sheet, page index and control id. A modeless sheet is returned at once and gets
 * its pending work done whenever the program's loop offers a message; a modal one runs to its end
 * inside openSheet. Destroying a sheet takes its handle out of the map first, so later control
 * calls find no widget, change nothing and read back zero or false.
 */
#include "platform/qt/qt_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <algorithm>

#include "platform/qt/qt_property_sheet.h"
#include "platform/qt/qt_window_system.h"

namespace marivelle::platform {
namespace {

// Counts UTF-8 bytes, not characters: a cut inside a multi-byte character leaves a replacement
// character at the end.
constexpr std::size_t kMaxText = 4096;

QString uiText(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min(text.size(), kMaxText)));
}

}  // namespace

QtDialogs::QtDialogs(QtWindowSystem& windows) : windows_(windows) {}

QtDialogs::~QtDialogs() {
  for (auto& [handle, sheet] : sheets_) delete sheet;
  // The pointer is null where Qt has already freed the sheet, and deleting null does nothing.
  for (const QPointer<PropertySheet>& sheet : retired_) delete sheet.data();
}

PropertySheet* QtDialogs::sheet(SheetHandle sheet) const {
  const auto it = sheets_.find(sheet);
  return it != sheets_.end() ? it->second : nullptr;
}

SheetHandle QtDialogs::openSheet(const SheetDefinition& definition, WindowHandle owner,
                                 bool modeless) {
  // Handles start at 1, so the 0 returned for a modal sheet names none.
  const SheetHandle handle = nextHandle_++;
  std::function<void()> wake;
  // A modeless sheet has its procedures run by the program's loop, which it wakes with a
  // message; a modal one runs them from its own loop below.
  if (modeless)
    wake = [&windows = windows_, owner, handle] {
      windows.postMessage({owner, kWmSheetNotify, handle, 0});
    };
  auto* sheet = new PropertySheet(handle, definition, std::move(wake));
  sheet->setOwner(windows_.saverWindow(owner));
  sheet->setWindowModality(modeless ? Qt::NonModal : Qt::ApplicationModal);
  // Registered before it starts, so control calls made with this handle from then on find the
  // sheet.
  sheets_[handle] = sheet;
  sheet->start();
  if (modeless) return handle;

  while (!sheet->ended()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // processEvents() can leave objects given to deleteLater() waiting, so this loop frees them
    // itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sheet->deliverPending();
  }
  destroySheet(handle);
  return 0;
}

// Any message offered serves as the occasion to deliver what is pending, but only the sheet's own
// wake-up is reported as consumed. The sheet isn't touched after delivery, since a procedure may
// have destroyed it.
bool QtDialogs::offerMessage(SheetHandle handle, const Message& message) {
  PropertySheet* s = sheet(handle);
  if (s == nullptr) return false;
  s->deliverPending();
  // The sheet's keys reach it through Qt's own focus handling; what the program's queue
  // holds for it is its wake-up call alone.
  return message.message == kWmSheetNotify && message.wParam == handle;
}

// An unknown or destroyed handle counts as ended, so a caller polling it stops.
bool QtDialogs::sheetEnded(SheetHandle handle) const {
  const PropertySheet* s = sheet(handle);
  return s == nullptr || s->ended();
}

void QtDialogs::destroySheet(SheetHandle handle) {
  const auto it = sheets_.find(handle);
  if (it == sheets_.end()) return;
  PropertySheet* s = it->second;
  // Out of the map before the teardown: a nested call for the same handle returns at the lookup
  // instead of destroying twice.
  sheets_.erase(it);
  s->destroyPages();
  // Asked before hiding, which takes the activation away.
  const bool hadKeyboard = s->isActiveWindow();
  s->hide();
  // The keyboard goes back to the window the sheet was over, so its keys work again.
  if (QWindow* owner = s->owner(); owner != nullptr && owner->isVisible() && hadKeyboard)
    owner->requestActivate();
  // While the sheet is delivering, its own code is still on the stack and deleting it would pull
  // the object from under it. The list lets the destructor free it should Qt's loop not run again.
  if (s->delivering()) {
    s->deleteLater();
    retired_.emplace_back(s);
  } else {
    delete s;
  }
  std::erase_if(retired_, [](const QPointer<PropertySheet>& p) { return p.isNull(); });
}

// An ended sheet stays in the map until destroySheet, and must not reappear meanwhile.
void QtDialogs::bringToFront(SheetHandle handle) {
  PropertySheet* s = sheet(handle);
  if (s == nullptr || s->ended()) return;
  s->show();
  s->raise();
  s->activateWindow();
}

// --- controls ---

QWidget* QtDialogs::widget(PageHandle page, int id) const {
  const PropertySheet* s = sheet(page.sheet);
  return s != nullptr ? s->control(page.index, id) : nullptr;
}

template <typename T>
T* QtDialogs::control(PageHandle page, int id) const {
  // Null both for a missing widget and for one of another type, so callers need a single check.
  return qobject_cast<T*>(widget(page, id));
}

void QtDialogs::setChecked(PageHandle page, int id, bool checked) {
  if (auto* box = control<QCheckBox>(page, id)) box->setChecked(checked);
}

bool QtDialogs::isChecked(PageHandle page, int id) const {
  const auto* box = control<QCheckBox>(page, id);
  return box != nullptr && box->isChecked();
}

// A maximum below the minimum collapses the range: 10 and 3 give 10 to 10. The page step is at
// least 1: a range of 0 to 100 gives 20, while 0 to 3 would round down to 0.
void QtDialogs::setSliderRange(PageHandle page, int id, int minimum, int maximum) {
  auto* slider = control<QSlider>(page, id);
  if (slider == nullptr) return;
  // A new range can move the value, which must not be signalled as if the user had moved the
  // slider.
  const QSignalBlocker quiet(slider);
  slider->setRange(minimum, std::max(minimum, maximum));
  // A page up or down moves a fifth of the range: a few presses cross any slider.
  slider->setPageStep(std::max(1, (slider->maximum() - slider->minimum()) / 5));
}

// Qt clamps the value to the current range, so the range has to be set first.
void QtDialogs::setSliderPosition(PageHandle page, int id, int position) {
  auto* slider = control<QSlider>(page, id);
  if (slider == nullptr) return;
  const QSignalBlocker quiet(slider);
  slider->setValue(position);
}

void QtDialogs::setSliderTicks(PageHandle page, int id, int every) {
  auto* slider = control<QSlider>(page, id);
  if (slider == nullptr) return;
  slider->setTickPosition(every > 0 ? QSlider::TicksBelow : QSlider::NoTicks);
  slider->setTickInterval(std::max(every, 0));
}

int QtDialogs::sliderPosition(PageHandle page, int id) const {
  const auto* slider = control<QSlider>(page, id);
  return slider != nullptr ? slider->value() : 0;
}

// Only the path in a line edit escapes the length limit. The button case covers check boxes too,
// and other widgets are left alone.
void QtDialogs::setControlText(PageHandle page, int id, const std::string& text) {
  QWidget* target = widget(page, id);
  if (auto* edit = qobject_cast<QLineEdit*>(target)) {
    // A path, in the file system's encoding; the end of a long one (the folder's own name)
    // is what shows.
    edit->setText(QFile::decodeName(QByteArray(text.data(), static_cast<qsizetype>(text.size()))));
  } else if (auto* label = qobject_cast<QLabel*>(target)) {
    label->setText(uiText(text));
  } else if (auto* button = qobject_cast<QAbstractButton*>(target)) {
    button->setText(uiText(text));
  } else if (auto* box = qobject_cast<QGroupBox*>(target)) {
    box->setTitle(uiText(text));
  }
}

// The weights add up to 1000, so brightness stays within 0 to 255: pure green gives 149 and black
// text, pure red 76 and white.
void QtDialogs::setControlColour(PageHandle page, int id, Colour colour) {
  auto* label = control<QLabel>(page, id);
  if (label == nullptr) return;
  const QColor fill(colour.red, colour.green, colour.blue);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, fill);
  // The text stays readable on any colour: dark on light ones, light on dark ones.
  const int luma = (299 * colour.red + 587 * colour.green + 114 * colour.blue) / 1000;
  palette.setColor(QPalette::WindowText, luma >= 128 ? Qt::black : Qt::white);
  label->setPalette(palette);
  // A label doesn't paint its background by itself; without this the fill colour would not show.
  label->setAutoFillBackground(true);
  label->setAlignment(Qt::AlignCenter);
  label->update();
}

void QtDialogs::setControlEnabled(PageHandle page, int id, bool enabled) {
  if (QWidget* target = widget(page, id)) target->setEnabled(enabled);
}

// An index past the end picks the last entry: 7 in a list of three selects 2. The empty list is
// turned away first because clamping needs a valid range.
void QtDialogs::setSelection(PageHandle page, int id, int index) {
  auto* list = control<QComboBox>(page, id);
  if (list == nullptr || list->count() == 0) return;
  list->setCurrentIndex(std::clamp(index, 0, list->count() - 1));
}

// Qt reports -1 when nothing is selected, which becomes 0 here.
int QtDialogs::selection(PageHandle page, int id) const {
  const auto* list = control<QComboBox>(page, id);
  return list != nullptr ? std::max(list->currentIndex(), 0) : 0;
}

}  // namespace marivelle::platform
