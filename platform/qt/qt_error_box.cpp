/*
 * Fills the panel, frames it and writes the text between save and restore, so the caller's pen,
 * font and composition mode come back unchanged.
 */
#include "platform/qt/qt_error_box.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>

namespace marivelle::platform {
namespace {
constexpr int kMargin = 8;
}

void paintErrorBox(QPainter& painter, const QRect& box, const QString& text) {
  if (box.width() < 2 || box.height() < 2) return;
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.fillRect(box, QColor(32, 32, 40));
  painter.setPen(QPen(QColor(160, 160, 170), 1));
  // A one-pixel outline covers one pixel more than the rectangle's size: 99 by 39 exactly frames a
  // 100 by 40 box.
  painter.drawRect(box.adjusted(0, 0, -1, -1));
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPixelSize(14);
  painter.setFont(font);
  painter.drawText(box.adjusted(kMargin, kMargin, -kMargin, -kMargin), Qt::AlignCenter | Qt::TextWordWrap, text);
  painter.restore();
}

}  // namespace marivelle::platform
