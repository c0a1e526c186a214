#include "platform/qt/qt_windows.h"

#include <cmath>
#include <cstring>

#include <QCloseEvent>
#include <QExposeEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QThread>

#include "platform/qt/qt_error_box.h"
#include "platform/qt/qt_events.h"
#include "platform/x11/frame_format.h"

namespace marivelle::platform {
namespace {

constexpr int kMaxSide = 16384;
constexpr int kMaxErrorText = 4096;

bool isFrame(const std::uint8_t* bgrx, int pitch, int width, int height) {
  return bgrx != nullptr && width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
         pitch >= 4 * width;
}

}  // namespace

SaverWindow::SaverWindow(Listener& listener, Qt::WindowFlags flags, std::shared_ptr<x11::DisplayLink> link)
    : listener_(listener), link_(std::move(link)), store_(this) {
  setFlags(flags);
  setSurfaceType(QSurface::RasterSurface);
}

SaverWindow::~SaverWindow() = default;

double SaverWindow::pixelRatio() const { return devicePixelRatio(); }

QSize SaverWindow::deviceSize() const {
  const double ratio = pixelRatio();
  return {static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio))};
}

// --- frames ---

std::shared_ptr<platform::SharedFrame> SaverWindow::shareFrame(int width, int height, int pitch) {
  if (!link_ || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return nullptr;
  const auto window = static_cast<xcb_window_t>(winId());
  if (!sharedDepth_) {
    sharedDepth_ = 0;
    link_->use([&](xcb_connection_t* c) { sharedDepth_ = x11::bgrxDepthOf(c, window).value_or(0); });
  }
  if (*sharedDepth_ == 0) return nullptr;
  std::shared_ptr<x11::ShmFrame> frame = x11::ShmFrame::create(link_, window, *sharedDepth_, width, height, pitch);
  if (frame) shared_ = frame;
  return frame;
}

std::shared_ptr<x11::ShmFrame> SaverWindow::sharedFrameAt(const std::uint8_t* bgrx, int pitch,
                                                          int width, int height) const {
  std::shared_ptr<x11::ShmFrame> shared = shared_.lock();
  if (shared && shared->bits() == bgrx && shared->pitch() == pitch && shared->width() == width &&
      shared->height() == height)
    return shared;
  return nullptr;
}

bool SaverWindow::showChanged(const std::uint8_t* bgrx, int pitch, int width, int height,
                              std::span<const Rect> changed) {
  // Only a frame the window shows already can be shown in parts; the window's size must be
  // the frame's, or the black margins would be missing.
  if (isFrame(bgrx, pitch, width, height) && shows_ == Shows::SharedFrame && !wholeFrameDue_ &&
      deviceSize() == QSize(width, height)) {
    if (const std::shared_ptr<x11::ShmFrame> shared = sharedFrameAt(bgrx, pitch, width, height))
      return shared->putParts(static_cast<xcb_window_t>(winId()), changed);
  }
  return showFrame(bgrx, pitch, width, height);
}

bool SaverWindow::showFrame(const std::uint8_t* bgrx, int pitch, int width, int height) {
  if (!isFrame(bgrx, pitch, width, height)) return false;
  if (const std::shared_ptr<x11::ShmFrame> shared = sharedFrameAt(bgrx, pitch, width, height)) {
    errorBox_.reset();
    shows_ = Shows::SharedFrame;
    // Put even while unmapped (the server then ignores it): the memory counts as read
    // either way, and an expose puts it again.
    const QSize size = deviceSize();
    wholeFrameDue_ = false;
    return shared->put(static_cast<xcb_window_t>(winId()), size.width(), size.height());
  }
  if (QThread::currentThread() != thread()) {
    // Qt's image of the window belongs to its thread: copy now, show from there.
    QImage copy(width, height, QImage::Format_RGB32);
    if (copy.isNull()) return false;
    for (int y = 0; y < height; ++y)
      std::memcpy(copy.scanLine(y), bgrx + static_cast<std::ptrdiff_t>(y) * pitch, static_cast<std::size_t>(width) * 4);
    QMetaObject::invokeMethod(
        this,
        [this, copy] {
          copyFrame(copy.constBits(), static_cast<int>(copy.bytesPerLine()), copy.width(), copy.height());
        },
        Qt::QueuedConnection);
    return true;
  }
  return copyFrame(bgrx, pitch, width, height);
}

bool SaverWindow::copyFrame(const std::uint8_t* bgrx, int pitch, int width, int height) {
  // The layouts match: the painter copies the rows as they are, the one copy of the frame
  // on this path. Memory QImage cannot borrow (a pitch or start off 4-byte words) is copied
  // into an image of its own first.
  QImage frame;
  if (pitch % 4 == 0 && reinterpret_cast<std::uintptr_t>(bgrx) % 4 == 0) {
    frame = QImage(bgrx, width, height, pitch, QImage::Format_RGB32);
  } else {
    frame = QImage(width, height, QImage::Format_RGB32);
    if (frame.isNull()) return false;
    for (int y = 0; y < height; ++y)
      std::memcpy(frame.scanLine(y), bgrx + static_cast<std::ptrdiff_t>(y) * pitch,
                  static_cast<std::size_t>(width) * 4);
  }
  frame.setDevicePixelRatio(pixelRatio());

  errorBox_.reset();
  shows_ = Shows::CopiedFrame;
  if (!storeFitsWindow()) store_.resize(size());
  const QRect all(QPoint(0, 0), size());
  store_.beginPaint(all);
  QPaintDevice* device = store_.paintDevice();
  if (device != nullptr) {
    QPainter painter(device);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), frame);
    const QRect covered(QPoint(0, 0), frame.deviceIndependentSize().toSize());
    for (const QRect& r : QRegion(all).subtracted(covered)) painter.fillRect(r, Qt::black);
  }
  store_.endPaint();
  if (device == nullptr) return false;
  flushImage();
  return true;
}

void SaverWindow::showErrorBox(const QRect& box, const QString& text) {
  errorBox_ = ErrorBox{box, text.left(kMaxErrorText)};
  shows_ = Shows::ErrorBox;
  paintBackground();
}

void SaverWindow::eraseToBlack() {
  shows_ = errorBox_ ? Shows::ErrorBox : Shows::Black;
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(this, [this] { paintBackground(); }, Qt::QueuedConnection);
    return;
  }
  paintBackground();
}

void SaverWindow::paintBackground() {
  if (!storeFitsWindow()) store_.resize(size());
  const QRect all(QPoint(0, 0), size());
  store_.beginPaint(all);
  if (QPaintDevice* device = store_.paintDevice()) {
    QPainter painter(device);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(all, Qt::black);
    if (errorBox_) {
      // The box is given in device pixels; the painter works in logical ones.
      painter.scale(1.0 / pixelRatio(), 1.0 / pixelRatio());
      paintErrorBox(painter, errorBox_->box, errorBox_->text);
    }
  }
  store_.endPaint();
  flushImage();
}

void SaverWindow::flushImage() {
  // A hidden window's image is shown when it is next exposed. One shown but not exposed yet
  // takes it at once: the server (or the platform) drops what it cannot show.
  if (isVisible()) store_.flush(QRect(QPoint(0, 0), size()));
}

bool SaverWindow::storeFitsWindow() const { return store_.size() == size(); }

// --- what the system does to the window ---

void SaverWindow::exposeEvent(QExposeEvent*) {
  if (!isExposed()) {
    listener_.widgetUnexposed(handle_);
    return;
  }
  if (shows_ == Shows::SharedFrame) {
    // The last frame again while nobody is writing the memory; a frame being drawn comes
    // with its present.
    if (const std::shared_ptr<x11::ShmFrame> shared = shared_.lock()) {
      const QSize size = deviceSize();
      if (!shared->putAgainIfUnchanged(static_cast<xcb_window_t>(winId()), size.width(),
                                       size.height()))
        wholeFrameDue_ = true;
    }
  } else if (!storeFitsWindow()) {
    // Qt's image is of another size: what it held (a copied frame) is gone.
    if (shows_ == Shows::CopiedFrame) shows_ = Shows::Black;
    paintBackground();
  } else {
    flushImage();
  }
  listener_.widgetExposed(handle_);
}

void SaverWindow::resizeEvent(QResizeEvent*) {
  // The frames follow once the device has been reset to the new size; until then the
  // background is right.
  if (shows_ != Shows::SharedFrame && !storeFitsWindow()) {
    if (shows_ == Shows::CopiedFrame) shows_ = Shows::Black;
    paintBackground();
  }
}

void SaverWindow::keyPressEvent(QKeyEvent* event) {
  for (const Message& m : keyMessages(handle_, *event, true)) listener_.widgetMessage(m);
  event->accept();
}

void SaverWindow::keyReleaseEvent(QKeyEvent* event) {
  for (const Message& m : keyMessages(handle_, *event, false)) listener_.widgetMessage(m);
  event->accept();
}

void SaverWindow::mouse(std::uint32_t message, QMouseEvent* event) {
  listener_.widgetMessage(
      mouseMessage(handle_, message, event->position(), pixelRatio(), event->buttons(), event->modifiers()));
  event->accept();
}

void SaverWindow::mouseMoveEvent(QMouseEvent* event) { mouse(kWmMouseMove, event); }

void SaverWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) mouse(kWmLButtonDown, event);
  if (event->button() == Qt::RightButton) mouse(kWmRButtonDown, event);
}

void SaverWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) mouse(kWmLButtonUp, event);
  if (event->button() == Qt::RightButton) mouse(kWmRButtonUp, event);
}

bool SaverWindow::event(QEvent* event) {
  if (event->type() == QEvent::UpdateRequest) {
    listener_.widgetRefreshed();
    return true;
  }
  return QWindow::event(event);
}

void SaverWindow::closeEvent(QCloseEvent* event) {
  // The program decides: its default procedure destroys the window.
  event->ignore();
  listener_.widgetMessage({handle_, kWmClose, 0, 0});
}

}  // namespace marivelle::platform
