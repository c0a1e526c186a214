#include "platform/qt/qt_property_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/qt/qt_program_icon.h"

namespace marivelle::platform {
namespace {

constexpr int kMaxText = 4096;

QString textOf(const std::string& text) {
  return QString::fromUtf8(text.data(),
                           static_cast<qsizetype>(std::min<std::size_t>(text.size(), kMaxText)));
}

// The pictures the program carries, by resource number: 114 is the program's own water drop.
QPixmap picture(int resource, QSize size, double ratio) {
  if (resource != 114) return {};
  const int side = std::max(1, std::min(size.width(), size.height()));
  return programIcon().pixmap(QSize(side, side), ratio);
}

// Qt's controls may need more room than the tables give (a taller font, a style's frames):
// a control never gets less than it needs to show its text, grown about its centre in
// height and to the right in width, so the order and the grouping stay.
QRect roomFor(QWidget& widget, QRect rect, bool growWidth) {
  const QSize hint = widget.sizeHint();
  if (hint.height() > rect.height()) {
    const int top = rect.top() - (hint.height() - rect.height()) / 2;
    rect = QRect(rect.left(), std::max(0, top), rect.width(), hint.height());
  }
  if (growWidth && hint.width() > rect.width()) rect.setWidth(hint.width());
  return rect;
}

}  // namespace

PropertySheet::PropertySheet(SheetHandle handle, const SheetDefinition& definition,
                             std::function<void()> wake)
    : handle_(handle), wake_(std::move(wake)) {
  setWindowTitle(textOf(definition.caption));
  setWindowIcon(programIcon());
  // A title, a close button and nothing else: no help button in the caption.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  units_ = DialogUnits::of(font());

  tabs_ = new QTabWidget(this);
  for (const PageDefinition& page : definition.pages) {
    Page p;
    p.definition = page;
    p.widget = new QWidget();
    p.widget->setFixedSize(units_.x(page.size.width), units_.y(page.size.height));
    tabs_->addTab(p.widget, textOf(page.title));
    pages_.push_back(std::move(p));
  }
  if (!pages_.empty())
    tabs_->setCurrentIndex(
        std::clamp(definition.startPage, 0, static_cast<int>(pages_.size()) - 1));
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (index < 0 || index >= static_cast<int>(pages_.size())) return;
    Page& page = pages_[static_cast<std::size_t>(index)];
    if (page.created || page.creationNoted) return;
    page.creationNoted = true;
    note({Pending::Create, {PageEvent::Initialise, {handle_, index}, 0, 0}});
  });

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Enter confirms the sheet whatever has the keyboard.
  buttons_->button(QDialogButtonBox::Ok)->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons_);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

PropertySheet::~PropertySheet() = default;

void PropertySheet::setOwner(QWindow* owner) {
  owner_ = owner;
  if (owner == nullptr) return;
  // Over a top-most window the sheet must be top-most too, or it opens where nobody sees it.
  if (owner->flags() & Qt::WindowStaysOnTopHint) setWindowFlag(Qt::WindowStaysOnTopHint);
  // The owner is a plain QWindow: the sheet is owned through its native window.
  winId();
  if (QWindow* handle = windowHandle()) handle->setTransientParent(owner);
}

void PropertySheet::start() {
  const int current = tabs_->currentIndex();
  if (current >= 0) createPage(current);
  show();
  activateWindow();
  if (current < 0) return;
  for (const auto& [id, widget] : pages_[static_cast<std::size_t>(current)].controls) {
    if (widget->focusPolicy() & Qt::TabFocus) {
      widget->setFocus(Qt::OtherFocusReason);
      break;
    }
  }
}

bool PropertySheet::pageCreated(int page) const {
  return page >= 0 && page < static_cast<int>(pages_.size()) &&
         pages_[static_cast<std::size_t>(page)].created;
}

QWidget* PropertySheet::control(int page, int id) const {
  if (destroyed_ || id == 0 || !pageCreated(page)) return nullptr;
  for (const auto& [controlId, widget] : pages_[static_cast<std::size_t>(page)].controls)
    if (controlId == id) return widget;
  return nullptr;
}

// --- what the user did, noted in Qt's handlers ---

void PropertySheet::note(Item item) {
  if (destroyed_) return;
  const bool first = pending_.empty();
  pending_.push_back(item);
  if (first && !delivering_ && wake_) wake_();
}

void PropertySheet::done(int result) {
  if (!dismissed_) {
    dismissed_ = true;
    note({result == QDialog::Accepted ? Pending::Ok : Pending::Cancel, {}});
  }
  QDialog::done(result);
}

// --- the page procedures, from the program's loop ---

void PropertySheet::deliverPending() {
  if (delivering_) return;
  delivering_ = true;
  while (!pending_.empty() && !ended_ && !destroyed_) {
    const Item item = pending_.front();
    pending_.pop_front();
    switch (item.kind) {
      case Pending::Create:
        createPage(item.notification.page.index);
        break;
      case Pending::Notify:
        notify(item.notification);
        break;
      case Pending::Ok:
        for (std::size_t i = 0; i < pages_.size() && !destroyed_; ++i)
          if (pages_[i].created) notify({PageEvent::Apply, {handle_, static_cast<int>(i)}, 0, 0});
        ended_ = true;
        break;
      case Pending::Cancel:
        ended_ = true;
        break;
    }
  }
  delivering_ = false;
}

void PropertySheet::notify(const PageNotification& notification) {
  if (destroyed_) return;
  // A copy: the procedure may end the sheet.
  const PageProcedure procedure =
      pages_[static_cast<std::size_t>(notification.page.index)].definition.procedure;
  if (procedure) procedure(notification);
}

void PropertySheet::createPage(int index) {
  Page& page = pages_[static_cast<std::size_t>(index)];
  if (page.created || destroyed_) return;
  for (const ControlDefinition& definition : page.definition.controls) {
    QWidget* widget = makeControl(index, definition);
    page.controls.emplace_back(definition.id, widget);
  }
  page.created = true;
  // The page is filled in before anything of it shows.
  notify({PageEvent::Initialise, {handle_, index}, 0, 0});
  for (const auto& [id, widget] : page.controls) widget->show();
}

QWidget* PropertySheet::makeControl(int pageIndex, const ControlDefinition& definition) {
  QWidget* parent = pages_[static_cast<std::size_t>(pageIndex)].widget;
  const QRect rect = units_.map(definition.at);
  const QString text = textOf(definition.text);
  const int id = definition.id;
  switch (definition.kind) {
    case ControlKind::GroupBox: {
      auto* box = new QGroupBox(text, parent);
      // The tables place a group's first control just below the top of its rectangle, as
      // where the title sits on the frame's line: Qt's styles put the title above the line,
      // which would run the frame through that control.
      box->setStyleSheet(QStringLiteral(
          "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 0.5em; }"
          "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }"));
      box->setFocusPolicy(Qt::NoFocus);
      box->setGeometry(rect);
      box->lower();
      return box;
    }
    case ControlKind::CheckBox: {
      auto* box = new QCheckBox(text, parent);
      box->setFocusPolicy(Qt::StrongFocus);
      box->setGeometry(roomFor(*box, rect, true));
      connect(box, &QCheckBox::clicked, this, [this, pageIndex, id] {
        note({Pending::Notify, {PageEvent::Command, {handle_, pageIndex}, id, 0}});
      });
      return box;
    }
    case ControlKind::Slider: {
      auto* slider = new QSlider(Qt::Horizontal, parent);
      slider->setFocusPolicy(Qt::StrongFocus);
      slider->setGeometry(roomFor(*slider, rect, false));
      // Moves the program makes itself are made with the slider's signals blocked: only the
      // user's are noted.
      connect(slider, &QSlider::valueChanged, this, [this, pageIndex, id](int value) {
        note({Pending::Notify, {PageEvent::SliderMoved, {handle_, pageIndex}, id, value}});
      });
      return slider;
    }
    case ControlKind::Label: {
      auto* label = new QLabel(text, parent);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      label->setGeometry(roomFor(*label, rect, true));
      return label;
    }
    case ControlKind::ReadOnlyEdit: {
      auto* edit = new QLineEdit(text, parent);
      edit->setReadOnly(true);
      edit->setFocusPolicy(Qt::StrongFocus);
      edit->setGeometry(roomFor(*edit, rect, false));
      return edit;
    }
    case ControlKind::PushButton: {
      auto* button = new QPushButton(text, parent);
      // Enter is the sheet's OK; a button is pressed with the pointer or the space bar.
      button->setAutoDefault(false);
      button->setFocusPolicy(Qt::StrongFocus);
      button->setGeometry(roomFor(*button, rect, true));
      connect(button, &QPushButton::clicked, this, [this, pageIndex, id] {
        note({Pending::Notify, {PageEvent::Command, {handle_, pageIndex}, id, 0}});
      });
      return button;
    }
    case ControlKind::DropDownList: {
      auto* list = new QComboBox(parent);
      for (const std::string& item : definition.items) list->addItem(textOf(item));
      list->setFocusPolicy(Qt::StrongFocus);
      list->setGeometry(roomFor(*list, rect, false));
      // activated: the user's choices only, not the program's own.
      connect(list, &QComboBox::activated, this, [this, pageIndex, id](int index) {
        note({Pending::Notify, {PageEvent::Command, {handle_, pageIndex}, id, index}});
      });
      return list;
    }
    case ControlKind::Picture: {
      auto* label = new QLabel(parent);
      label->setAlignment(Qt::AlignCenter);
      label->setGeometry(rect);
      label->setPixmap(picture(definition.picture, rect.size(), devicePixelRatio()));
      return label;
    }
  }
  return new QWidget(parent);
}

void PropertySheet::destroyPages() {
  if (destroyed_) return;
  pending_.clear();
  for (std::size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i].created) notify({PageEvent::Destroyed, {handle_, static_cast<int>(i)}, 0, 0});
  destroyed_ = true;
}

}  // namespace marivelle::platform
