#pragma once
// The saver window as a widget: it shows the last frame a device presented (or black, and
// the error box), and turns what the user and the window system do to it into messages for
// the queue. It never calls a window procedure itself: Qt calls its handlers from inside
// event processing, where the program must not run.

#include <cstdint>
#include <optional>

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include "platform/messages.h"

namespace marivelle::platform {

class SaverWidget final : public QWidget {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void widgetMessage(const Message& message) = 0;
    // The system wants the window drawn again (it was shown, uncovered or resized).
    virtual void widgetExposed(WindowHandle window) = 0;
  };

  SaverWidget(Listener& listener, Qt::WindowFlags flags);

  void setHandle(WindowHandle handle) { handle_ = handle; }
  WindowHandle handle() const { return handle_; }

  // The client size in device pixels.
  QSize deviceSize() const;
  double pixelRatio() const;

  // Copies a frame of blue, green, red, unused bytes and shows it at once. False for a
  // frame that is not one (sizes out of range, a short pitch) or memory that cannot be had.
  bool showFrame(const std::uint8_t* bgrx, int pitch, int width, int height);
  // Replaces the frame with the error box on black; `box` in device pixels.
  void showErrorBox(const QRect& box, const QString& text);
  // The class background: black, under the error box if there is one.
  void eraseToBlack();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Tab is a key like any other here, not a focus move.
  bool focusNextPrevChild(bool) override { return false; }

 private:
  struct ErrorBox {
    QRect box;
    QString text;
  };

  void mouse(std::uint32_t message, QMouseEvent* event);
  // Paints now; the paint is ours, not a request of the system.
  void refresh();

  Listener& listener_;
  WindowHandle handle_ = 0;
  bool refreshing_ = false;
  QImage frame_;
  std::optional<ErrorBox> errorBox_;
};

}  // namespace marivelle::platform
