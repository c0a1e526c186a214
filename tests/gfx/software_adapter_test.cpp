// Our own device as the adapter of a real screen, and the GUID that names it.

#include <gtest/gtest.h>

#include <string>

#include "platform/memory/memory_presenter.h"
#include "gfx/software_adapter.h"

namespace marivelle::gfx {
namespace {

// Checks that the software device can stand in as the adapter of a real screen. A text becomes a
// GUID, and an adapter description carries such a GUID built from the screen's name and mode. The
// main test hands a description to a Direct3D object, asks it for modes, capabilities and formats,
// and then creates a device on an in-memory window.
constexpr Format X8 = Format::X8R8G8B8;

TEST(GuidFromString, IsFixedAcrossBuildsAndMachines) {
  // Stored in the registry: these bytes must never change.
  EXPECT_EQ(guidFromString("screen-0\n1920x1080"),
            (Guid{0x6B, 0x80, 0x64, 0x3C, 0x71, 0xB0, 0x17, 0x81, 0x9E, 0x40, 0x3F, 0x78, 0xCE, 0xBB, 0xA1, 0x4B}));
  EXPECT_EQ(guidFromString(""),
            (Guid{0x9B, 0xE8, 0xB5, 0xA9, 0xE9, 0x15, 0x2A, 0x85, 0x94, 0x17, 0xA5, 0x3B, 0xAF, 0x61, 0x53, 0xFE}));
}

TEST(GuidFromString, DiffersByTextAndIsMarkedAsACustomGuid) {
  // The near pairs matter: "ab" and "ba" catch a result that ignores character order, and the two
  // DP-1 texts differ only in the height.
  const std::string texts[] = {"", "a", "b", "ab", "ba", "DP-1\n1920x1080", "DP-1\n1920x1200", "HDMI-1\n1920x1080"};
  for (const std::string& a : texts) {
    const Guid g = guidFromString(a);
    EXPECT_NE(g, Guid{}) << "all zero means any adapter";
    // These bits are the same for every text. In the first GUID pinned above, byte 7 is 0x81,
    // giving 8, and byte 8 is 0x9E, giving 2.
    EXPECT_EQ(g[7] >> 4, 8) << "version";
    EXPECT_EQ(g[8] >> 6, 2) << "variant";
    EXPECT_EQ(g, guidFromString(a));
    for (const std::string& b : texts) {
      if (a != b) {
        EXPECT_NE(g, guidFromString(b)) << "'" << a << "' and '" << b << "'";
      }
    }
  }
}

TEST(SoftwareAdapter, DescribesAWindowedSoftwareDevice) {
  const DisplayMode desktop{1920, 1080, 60, X8};
  const AdapterDescription a = softwareAdapter("DP-1", desktop, 0x77);
  EXPECT_EQ(a.identifier.deviceIdentifier, softwareAdapter("DP-1", desktop, 0x99).identifier.deviceIdentifier)
      << "the monitor handle does not enter the GUID";
  EXPECT_NE(a.identifier.deviceIdentifier, softwareAdapter("DP-2", desktop, 0x77).identifier.deviceIdentifier);
  EXPECT_NE(a.identifier.deviceIdentifier,
            softwareAdapter("DP-1", {2560, 1440, 60, X8}, 0x77).identifier.deviceIdentifier);
  // Names that differ only beyond the cut share a GUID when the mode is the same.
  EXPECT_EQ(softwareAdapter(std::string(5000, 'x'), desktop, 1).identifier.deviceIdentifier,
            softwareAdapter(std::string(255, 'x'), desktop, 1).identifier.deviceIdentifier)
      << "long names are cut";

  const Direct3D d3d({a});
  DisplayMode mode;
  ASSERT_EQ(d3d.getAdapterModeCount(0), 1);
  ASSERT_EQ(d3d.enumAdapterModes(0, 0, &mode), kOk);
  EXPECT_EQ(mode, desktop);
  EXPECT_EQ(d3d.getAdapterMonitor(0), 0x77u);

  DeviceCaps caps;
  ASSERT_EQ(d3d.getDeviceCaps(0, DeviceType::Hal, &caps), kOk);
  EXPECT_NE(caps.caps2 & kCaps2CanRenderWindowed, 0u);
  EXPECT_EQ(caps.devCaps & (kDevCapsHwTransformAndLight | kDevCapsPureDevice), 0u);
  EXPECT_EQ(caps.maxTextureWidth, 4096);
  // The device renders in software but is offered as Hal, so asking for Sw fails.
  EXPECT_EQ(d3d.getDeviceCaps(0, DeviceType::Sw, &caps), kNotAvailable);

  EXPECT_EQ(d3d.checkDeviceType(0, DeviceType::Hal, X8, X8, false), kOk) << "the device list confirms formats full screen";
  EXPECT_EQ(d3d.checkDeviceType(0, DeviceType::Hal, X8, X8, true), kOk);
  EXPECT_EQ(d3d.checkDeviceType(0, DeviceType::Hal, X8, Format::A8R8G8B8, true), kOk);
  EXPECT_EQ(d3d.checkDeviceType(0, DeviceType::Hal, X8, Format::R5G6B5, true), kNotAvailable);
  // Each result is reduced to kOk or not, so it does not matter which error code refuses D15S1 or
  // D24X8.
  for (auto [depth, offered] : {std::pair{Format::D16, true}, {Format::D24S8, true}, {Format::D32, true},
                                {Format::D15S1, false}, {Format::D24X8, false}})
    EXPECT_EQ(d3d.checkDeviceFormat(0, DeviceType::Hal, X8, kUsageDepthStencil, ResourceType::Surface, depth) == kOk,
              offered)
        << static_cast<int>(depth);

  platform::MemoryPresenter window(1920, 1080);
  PresentParameters p;
  p.backBufferFormat = X8;
  p.enableAutoDepthStencil = true;
  p.autoDepthStencilFormat = Format::D16;
  p.flags = kPresentFlagLockableBackBuffer;
  std::shared_ptr<Device> device;
  // The capabilities above lack hardware transform, so this flag is refused. The next call changes
  // only the behaviour flags, which pins the refusal on them.
  EXPECT_EQ(d3d.createDevice(0, DeviceType::Hal, &window, kCreateHardwareVertexProcessing, p, &device), kInvalidCall);
  ASSERT_EQ(d3d.createDevice(0, DeviceType::Hal, &window,
                             kCreateSoftwareVertexProcessing | kCreateMultithreaded, p, &device),
            kOk);
}

TEST(SoftwareAdapter, TakesTheScreensModesWhenGiven) {
  const DisplayMode desktop{1280, 1024, 60, X8};
  // The list already holds the desktop mode; adding it again would give three.
  const AdapterDescription a = softwareAdapter("VGA-1", desktop, 1, {{1280, 1024, 60, X8}, {1024, 768, 60, X8}});
  EXPECT_EQ(a.modes.size(), 2u);
}

}  // namespace
}  // namespace marivelle::gfx
