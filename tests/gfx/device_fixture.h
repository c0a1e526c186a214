#pragma once
// A software device on a 64 x 48 window in memory, as the frame creates it: windowed,
// automatic size, lockable back buffer, D16 depth, software vertex processing.

#include <gtest/gtest.h>

#include <memory>

#include "platform/memory/memory_presenter.h"
#include "gfx/direct3d.h"
#include "gfx/software_adapter.h"

namespace marivelle::gfx::testing {

inline PresentParameters frameParameters() {
  PresentParameters p;
  p.backBufferFormat = Format::X8R8G8B8;
  p.backBufferCount = 1;
  p.swapEffect = SwapEffect::Copy;
  p.windowed = true;
  p.enableAutoDepthStencil = true;
  p.autoDepthStencilFormat = Format::D16;
  p.flags = kPresentFlagLockableBackBuffer;
  return p;
}

struct DeviceFixture : ::testing::Test {
  platform::MemoryPresenter window{64, 48};
  Direct3D direct3d{{softwareAdapter("screen-0", {64, 48, 60, Format::X8R8G8B8}, 1)}};
  PresentParameters params = frameParameters();
  std::shared_ptr<Device> device;

  void SetUp() override { ASSERT_EQ(create(params, &device), kOk); }

  Status create(const PresentParameters& p, std::shared_ptr<Device>* out) {
    return direct3d.createDevice(0, DeviceType::Hal, &window, kCreateSoftwareVertexProcessing | kCreateMultithreaded,
                                 p, out);
  }

  SurfaceDesc backBufferDesc() {
    std::shared_ptr<Surface> back;
    EXPECT_EQ(device->getBackBuffer(0, &back), kOk);
    return back ? back->getDesc() : SurfaceDesc{};
  }

  // Clears the target to `colour` and presents it; the window then shows it.
  Status clearAndPresent(std::uint32_t colour) {
    const Status cleared = device->clear(kClearTarget, colour, 1.0f, 0);
    if (failed(cleared)) return cleared;
    return device->present();
  }
};

}  // namespace marivelle::gfx::testing
