// The modal message box, owned by one of our windows when there is one.
#include <QMessageBox>
#include <QWindow>

#include "platform/qt/qt_window_system.h"

namespace marivelle::platform {
namespace {

constexpr qsizetype kMaxText = 8192;

QString bounded(const std::string& text) {
  return QString::fromUtf8(text.data(), std::min<qsizetype>(static_cast<qsizetype>(text.size()), kMaxText));
}

QMessageBox::Icon qtIcon(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::Error: return QMessageBox::Critical;
    case MessageBoxIcon::Warning: return QMessageBox::Warning;
    case MessageBoxIcon::Information: return QMessageBox::Information;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void QtWindowSystem::messageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                                MessageBoxIcon icon) {
  SaverWindow* parent = saverWindow(owner);
  QMessageBox box(qtIcon(icon), bounded(caption), bounded(text), QMessageBox::Ok);
  box.setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  // Over a top-most popup the box must be top-most too, or it opens where nobody sees it.
  if (parent != nullptr && (parent->flags() & Qt::WindowStaysOnTopHint)) box.setWindowFlag(Qt::WindowStaysOnTopHint);
  if (parent != nullptr) {
    // Our windows are plain QWindows: the box is owned through its native window.
    box.winId();
    if (QWindow* handle = box.windowHandle()) handle->setTransientParent(parent);
  }
  box.exec();
}

}  // namespace marivelle::platform
