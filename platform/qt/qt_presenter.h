#pragma once
// A device's view of one saver window. Being hidden does not lose the device — the program
// creates its device before it shows the window, and desktop mode keeps the window hidden
// for long stretches — only the window's end does. A change of the screens asks for a
// reset, so that the frame reads the desktop mode again.

#include <atomic>

#include <QPointer>

#include "platform/gfx/presenter.h"
#include "platform/qt/qt_windows.h"

namespace marivelle::platform {

class WidgetPresenter final : public gfx::Presenter {
 public:
  explicit WidgetPresenter(SaverWidget* widget) : widget_(widget) {}

  gfx::ClientSize clientSize() const override;
  gfx::PresenterState state() const override;
  bool present(const std::uint8_t* bgrx, int pitch, int width, int height) override;
  gfx::Status acceptReset() override;

  void requireReset();
  // The window is gone for good: the device stays lost.
  void detach();

 private:
  QPointer<SaverWidget> widget_;
  std::atomic<gfx::PresenterState> state_{gfx::PresenterState::Ready};
};

}  // namespace marivelle::platform
