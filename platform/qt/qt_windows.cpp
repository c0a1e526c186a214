#include "platform/qt/qt_windows.h"

#include <cmath>
#include <cstring>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QThread>

#include "platform/qt/qt_error_box.h"
#include "platform/qt/qt_events.h"

namespace marivelle::platform {
namespace {

constexpr int kMaxSide = 16384;
constexpr int kMaxErrorText = 4096;

}  // namespace

SaverWidget::SaverWidget(Listener& listener, Qt::WindowFlags flags) : QWidget(nullptr, flags), listener_(listener) {
  // Every pixel is ours: Qt need not clear the window before each paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

double SaverWidget::pixelRatio() const { return devicePixelRatioF(); }

QSize SaverWidget::deviceSize() const {
  const double ratio = pixelRatio();
  return {static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio))};
}

bool SaverWidget::showFrame(const std::uint8_t* bgrx, int pitch, int width, int height) {
  if (bgrx == nullptr || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || pitch < 4 * width)
    return false;
  if (frame_.width() != width || frame_.height() != height || frame_.format() != QImage::Format_RGB32) {
    frame_ = QImage(width, height, QImage::Format_RGB32);
    if (frame_.isNull()) return false;
  }
  // The layouts match; only the unused byte is made opaque, since Qt reads it as alpha
  // wherever it has to blend.
  // One pass over the frame: copy and mark opaque together.
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(frame_.scanLine(y));
    const std::uint8_t* source = bgrx + static_cast<std::ptrdiff_t>(y) * pitch;
    for (int x = 0; x < width; ++x) {
      std::uint32_t pixel;
      std::memcpy(&pixel, source + 4 * x, 4);
      row[x] = pixel | 0xFF000000u;
    }
  }
  frame_.setDevicePixelRatio(pixelRatio());
  errorBox_.reset();
  refresh();
  return true;
}

void SaverWidget::showErrorBox(const QRect& box, const QString& text) {
  frame_ = QImage();
  errorBox_ = ErrorBox{box, text.left(kMaxErrorText)};
  refresh();
}

void SaverWidget::eraseToBlack() {
  frame_ = QImage();
  refresh();
}

void SaverWidget::refresh() {
  if (!isVisible()) return;
  // A repaint from inside a paint (or off the widget's thread) has to wait for the loop.
  if (refreshing_ || QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    return;
  }
  refreshing_ = true;
  repaint();
  refreshing_ = false;
}

void SaverWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  const QRect area = event->rect();
  if (frame_.isNull()) {
    painter.fillRect(area, Qt::black);
  } else {
    painter.drawImage(QPoint(0, 0), frame_);
    const QRect covered(QPoint(0, 0), frame_.deviceIndependentSize().toSize());
    if (!covered.contains(area)) {
      const QRegion rest = QRegion(area).subtracted(covered);
      for (const QRect& r : rest) painter.fillRect(r, Qt::black);
    }
  }
  if (errorBox_) {
    // The box is given in device pixels; the painter works in logical ones.
    painter.save();
    painter.scale(1.0 / pixelRatio(), 1.0 / pixelRatio());
    paintErrorBox(painter, errorBox_->box, errorBox_->text);
    painter.restore();
  }
  if (!refreshing_) listener_.widgetExposed(handle_);
}

void SaverWidget::keyPressEvent(QKeyEvent* event) {
  for (const Message& m : keyMessages(handle_, *event, true)) listener_.widgetMessage(m);
  event->accept();
}

void SaverWidget::keyReleaseEvent(QKeyEvent* event) {
  for (const Message& m : keyMessages(handle_, *event, false)) listener_.widgetMessage(m);
  event->accept();
}

void SaverWidget::mouse(std::uint32_t message, QMouseEvent* event) {
  listener_.widgetMessage(
      mouseMessage(handle_, message, event->position(), pixelRatio(), event->buttons(), event->modifiers()));
  event->accept();
}

void SaverWidget::mouseMoveEvent(QMouseEvent* event) { mouse(kWmMouseMove, event); }

void SaverWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) mouse(kWmLButtonDown, event);
  if (event->button() == Qt::RightButton) mouse(kWmRButtonDown, event);
}

void SaverWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) mouse(kWmLButtonUp, event);
  if (event->button() == Qt::RightButton) mouse(kWmRButtonUp, event);
}

void SaverWidget::closeEvent(QCloseEvent* event) {
  // The program decides: its default procedure destroys the window.
  event->ignore();
  listener_.widgetMessage({handle_, kWmClose, 0, 0});
}

}  // namespace marivelle::platform
