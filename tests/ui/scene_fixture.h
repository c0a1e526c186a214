#pragma once
// A software device on a window in memory, as the frame creates it (windowed, lockable back
// buffer, D16 depth), with the program's texture font ("Arial", 8 points) on the fixed
// bitmap font. Helpers draw inside one scene and read back what the window shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gfx/fixed_font.h"
#include "platform/memory/memory_presenter.h"
#include "gfx/direct3d.h"
#include "gfx/rasterizer.h"
#include "gfx/software_adapter.h"
#include "ui/texture_font.h"

namespace marivelle::ui::testing {

struct Scene {
  // maxTextureSide 0: the software adapter's own.
  Scene(int width, int height, int maxTextureSide = 0, int dotsPerInch = 96)
      : window(width, height), rasterizer(dotsPerInch) {
    gfx::AdapterDescription adapter =
        gfx::softwareAdapter("screen-0", {width, height, 60, gfx::Format::X8R8G8B8}, 1);
    if (maxTextureSide > 0)
      for (auto& type : adapter.deviceTypes)
        type.caps.maxTextureWidth = type.caps.maxTextureHeight = maxTextureSide;
    gfx::Direct3D direct3d({adapter});
    gfx::PresentParameters p;
    p.backBufferFormat = gfx::Format::X8R8G8B8;
    p.swapEffect = gfx::SwapEffect::Copy;
    p.enableAutoDepthStencil = true;
    p.autoDepthStencilFormat = gfx::Format::D16;
    p.flags = gfx::kPresentFlagLockableBackBuffer;
    const gfx::Status status = direct3d.createDevice(
        0, gfx::DeviceType::Hal, &window, gfx::kCreateSoftwareVertexProcessing, p, &device);
    EXPECT_EQ(status, gfx::kOk);
  }

  // The font with its atlas and its volatile resources, as after the application's set-up.
  std::unique_ptr<TextureFont> makeFont(std::uint32_t pointSize = 8, std::uint32_t flags = 0) {
    auto font = std::make_unique<TextureFont>("Arial", pointSize, flags, rasterizer);
    EXPECT_EQ(font->createDeviceResources(device), gfx::kOk);
    EXPECT_EQ(font->createVolatileResources(), gfx::kOk);
    return font;
  }

  // Clears to `background`, runs `draw` inside a scene and presents.
  void render(std::uint32_t background, const std::function<void()>& draw) {
    ASSERT_EQ(device->clear(gfx::kClearTarget | gfx::kClearZBuffer, background, 1.0f, 0), gfx::kOk);
    ASSERT_EQ(device->beginScene(), gfx::kOk);
    draw();
    ASSERT_EQ(device->endScene(), gfx::kOk);
    ASSERT_EQ(device->present(), gfx::kOk);
  }
  // 0xXXRRGGBB of the presented frame, the fourth byte cleared.
  std::uint32_t pixel(int x, int y) const { return window.pixel(x, y) & 0x00FFFFFFu; }

  platform::MemoryPresenter window;
  gfx::FixedFontRasterizer rasterizer;
  std::shared_ptr<gfx::Device> device;
};

// `colour` (ARGB) blended by its alpha over `background` (RGB), as the device rounds.
inline std::uint32_t blend(std::uint32_t colour, std::uint32_t background) {
  const std::uint32_t a = colour >> 24;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t s = (colour >> shift) & 0xFF;
    const std::uint32_t d = (background >> shift) & 0xFF;
    out |= std::min<std::uint32_t>(255, gfx::divideBy255(s * a + d * (255 - a))) << shift;
  }
  return out;
}

// The fixed font's own drawing of `text` at scale `scale`: one byte per pixel, 255 where inked.
struct GreyImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bytes;
  std::uint8_t at(int x, int y) const { return bytes[static_cast<std::size_t>(y) * width + x]; }
};
inline GreyImage fixedFontDrawing(std::string_view text, int scale = 1) {
  const gfx::FixedFont font(scale, false);
  const platform::TextCell cell = font.measure(text);
  GreyImage image{cell.width, cell.height,
                  std::vector<std::uint8_t>(std::size_t(cell.width) * cell.height, 0x55)};
  font.draw(
      {image.bytes.data(), image.width, image.height, image.width, platform::ImageFormat::Grey8}, 0,
      0, text);
  return image;
}

}  // namespace marivelle::ui::testing
