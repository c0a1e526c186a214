#pragma once
// A device's view of one saver window. Being hidden does not lose the device — the program
// creates its device before it shows the window, and desktop mode keeps the window hidden
// for long stretches — only the window's end does. A change of the screens asks for a
// reset, so that the frame reads the desktop mode again. On X the window lends the device
// the memory of its back buffer, so a presented frame reaches the server without a copy.

#include <atomic>

#include <QPointer>

#include "platform/presenter.h"
#include "platform/qt/qt_windows.h"

namespace marivelle::platform {

class WindowPresenter final : public platform::Presenter {
 public:
  explicit WindowPresenter(SaverWindow* window) : window_(window) {}

  platform::ClientSize clientSize() const override;
  platform::PresenterState state() const override;
  std::shared_ptr<platform::SharedFrame> shareFrame(int width, int height, int pitch) override;
  bool present(const std::uint8_t* bgrx, int pitch, int width, int height) override;
  bool presentChanged(const std::uint8_t* bgrx, int pitch, int width, int height,
                      std::span<const Rect> changed) override;
  std::int32_t acceptReset() override;

  void requireReset();
  // The window is gone for good: the device stays lost. Frames it lent stay usable.
  void detach();

 private:
  QPointer<SaverWindow> window_;
  std::atomic<platform::PresenterState> state_{platform::PresenterState::Ready};
};

}  // namespace marivelle::platform
