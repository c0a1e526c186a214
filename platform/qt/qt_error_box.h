#pragma once
// The frame's error box when no device is left to draw it: white text, word-wrapped and
// centred, on a dark panel with a light frame.

#include <QRect>
#include <QString>

class QPainter;

namespace marivelle::platform {

void paintErrorBox(QPainter& painter, const QRect& box, const QString& text);

}  // namespace marivelle::platform
