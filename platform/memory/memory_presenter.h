#pragma once
// A window in memory for devices under test and the headless renderer: it keeps the picture
// the presents put together (a present of the changed parts writes only those into it, as a
// window on the screen would), counts presents and resets, records what the last present
// put, and lets a test take the device away, ask
// for a reset, refuse resets and change the client size. Like the real window it lends the
// device the memory of its back buffer (unless told not to), so the code that draws
// straight into the window's memory is the code under test.

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/presenter.h"

namespace marivelle::platform {

struct PresentedFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgrx;  // width x 4 bytes per row, no padding
};

class MemoryPresenter : public Presenter {
 public:
  MemoryPresenter(int width, int height);

  ClientSize clientSize() const override;
  PresenterState state() const override;
  std::shared_ptr<SharedFrame> shareFrame(int width, int height, int pitch) override;
  bool present(const std::uint8_t* bgrx, int pitch, int width, int height) override;
  // Writes only `changed` into the picture; a frame of another size than the picture is
  // taken whole.
  bool presentChanged(const std::uint8_t* bgrx, int pitch, int width, int height,
                      std::span<const Rect> changed) override;
  std::int32_t acceptReset() override;

  // The window goes away: presents are refused and the device is lost.
  void loseDevice();
  // The window is back; the device must still be reset.
  void restoreDevice();
  // Something outside the device changed (a screen mode): the device needs a reset.
  void requireReset();
  // Resets fail with `status`, one of the drawing layer's (0: they succeed again).
  void setResetResult(std::int32_t status);
  void setClientSize(int width, int height);
  // Whether devices get their back buffer in the window's memory (the default) or keep
  // their own.
  void setSharesFrames(bool shares);

  // Presents that showed the window's own memory, taking no copy on the device's side.
  int sharedPresentCount() const;
  int presentCount() const;
  // Presents that put the whole frame.
  int wholePresentCount() const;
  // What the last present put: nothing for the whole frame, else its parts.
  std::optional<std::vector<Rect>> lastChanged() const;
  // Pixels put by all presents so far.
  std::int64_t pixelsPut() const;
  int resetCount() const;  // accepted resets
  // The picture the window shows.
  PresentedFrame lastFrame() const;
  // The last frame's pixel as 0xXXRRGGBB; 0 outside it.
  std::uint32_t pixel(int x, int y) const;

 protected:
  // The picture the window shows, for the thread that presents: only its presents change it.
  const PresentedFrame& picture() const { return frame_; }

 private:
  mutable std::mutex mutex_;
  ClientSize size_;
  PresenterState state_ = PresenterState::Ready;
  std::int32_t resetResult_ = 0;
  bool sharesFrames_ = true;
  std::weak_ptr<SharedFrame> shared_;
  int presents_ = 0;
  int wholePresents_ = 0;
  std::optional<std::vector<Rect>> lastChanged_;
  std::int64_t pixelsPut_ = 0;
  int sharedPresents_ = 0;
  int resets_ = 0;
  PresentedFrame frame_;
};

}  // namespace marivelle::platform
