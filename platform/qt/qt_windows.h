#pragma once
// The saver window: it shows the frames a device presents (or black, and the error box),
// and turns what the user and the window system do to it into messages for the queue. It
// never calls a window procedure itself: Qt calls its handlers from inside event
// processing, where the program must not run.
//
// A plain QWindow, so Qt itself never paints it: on X the frames go in from memory the
// server reads itself (x11::ShmFrame), and the window's QBackingStore holds only what Qt
// draws for us — the black background, the error box, and the frames wherever memory
// cannot be shared (a remote server, another Qt platform), copied into it once.

#include <QBackingStore>
#include <QRect>
#include <QString>
#include <QWindow>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/messages.h"
#include "platform/presenter.h"
#include "platform/x11/display_link.h"
#include "platform/x11/shm_frame.h"

namespace marivelle::platform {

class SaverWindow final : public QWindow {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void widgetMessage(const Message& message) = 0;
    // The system wants the window drawn again (it was shown, uncovered or resized).
    virtual void widgetExposed(WindowHandle window) = 0;
    // Nothing of the window is exposed any more (hidden, unmapped, obscured).
    virtual void widgetUnexposed(WindowHandle window) = 0;
    // The update asked for with requestUpdate() came: the platform's moment for a frame.
    virtual void widgetRefreshed() = 0;
  };

  // `link` is the X connection Qt runs on, or null on another platform.
  SaverWindow(Listener& listener, Qt::WindowFlags flags, std::shared_ptr<x11::DisplayLink> link);
  ~SaverWindow() override;

  void setHandle(WindowHandle handle) { handle_ = handle; }
  WindowHandle handle() const { return handle_; }

  // The client size in device pixels.
  QSize deviceSize() const;
  double pixelRatio() const;

  // Memory for frames of this size that showFrame() puts into the window as it is; null
  // where the window cannot take frames that way.
  std::shared_ptr<platform::SharedFrame> shareFrame(int width, int height, int pitch);
  // Shows a frame of blue, green, red, unused bytes at once: straight from the memory when
  // it is the shared frame, else copied once. False for a frame that is not one (sizes out
  // of range, a short pitch) or when it cannot be shown.
  bool showFrame(const std::uint8_t* bgrx, int pitch, int width, int height);
  // A frame that differs from the one shown last only in `changed`: from the shared frame
  // only those parts go to the server; a copied frame is copied whole.
  bool showChanged(const std::uint8_t* bgrx, int pitch, int width, int height,
                   std::span<const Rect> changed);
  // Replaces the frame with the error box on black; `box` in device pixels.
  void showErrorBox(const QRect& box, const QString& text);
  // The class background: black, under the error box if there is one.
  void eraseToBlack();

 protected:
  void exposeEvent(QExposeEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct ErrorBox {
    QRect box;
    QString text;
  };
  // What the window shows; Qt's image of it holds everything but a shared frame.
  enum class Shows { Black, ErrorBox, CopiedFrame, SharedFrame };

  void mouse(std::uint32_t message, QMouseEvent* event);
  // Black and the error box into Qt's image of the window, shown when it is exposed.
  void paintBackground();
  bool copyFrame(const std::uint8_t* bgrx, int pitch, int width, int height);
  // The shared frame when `bgrx` is its memory in its layout; null otherwise.
  std::shared_ptr<x11::ShmFrame> sharedFrameAt(const std::uint8_t* bgrx, int pitch, int width,
                                               int height) const;
  void flushImage();
  bool storeFitsWindow() const;

  Listener& listener_;
  const std::shared_ptr<x11::DisplayLink> link_;
  WindowHandle handle_ = 0;
  QBackingStore store_;
  Shows shows_ = Shows::Black;
  std::optional<ErrorBox> errorBox_;
  // The memory lent to the device for its back buffer, and the depth frames go in with
  // (asked of the server once; 0 when they cannot).
  std::weak_ptr<x11::ShmFrame> shared_;
  std::optional<std::uint8_t> sharedDepth_;
  // The server lost some of what the window showed (an exposure it could not be given again
  // at once): the next frame goes whole.
  bool wholeFrameDue_ = true;
};

}  // namespace marivelle::platform
