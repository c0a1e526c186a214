// The device list and the choice of the windowed device.

#include <gtest/gtest.h>

#include "tests/frame/frame_fixture.h"

namespace marivelle::frame {
namespace {

using gfx::Format;
using platform::MemoryWindowSystem;
using testing::FakeSystem;
using testing::RecordingFrame;

// An adapter given this handle sits on the fake's first screen; a test that wants an adapter
// without a screen gives it some other number.
constexpr std::uintptr_t kMonitor = MemoryWindowSystem::kFirstMonitor;

// A frame whose device list was built from `adapters` on the fake's screens.
struct Listed {
  // The frame already exists when this body runs, because members are initialised first. Nothing
  // is listed until build(), so a test can still change the screens or set frame.accept in
  // between.
  explicit Listed(std::vector<gfx::AdapterDescription> adapters, bool multithreaded = true) {
    sys.adapterList = std::move(adapters);
    frame.multithreaded = multithreaded;
  }
  // The order matters: the monitors must be known before the list is built, since that is when
  // adapters and monitors are tied to each other, and direct3D is made from sys.adapterList as it
  // stands at this moment.
  Status build() {
    frame.EnumerateMonitors();
    frame.direct3D = std::make_unique<gfx::Direct3D>(sys.adapterList);
    return frame.BuildDeviceList();
  }
  // Returns the frame's own record, not a copy, so a test can also change it, as the one that sets
  // hardwareDisabled does.
  AdapterRecord& adapter(int a = 0) { return *frame.adapters[a]; }
  // Creates the windowed device on adapter 0 as the draw target set-up would.
  Status createDevice(DrawTarget* target) {
    frame.mainWindow = sys.windows.createPopupWindow("w", {0, 0, 1024, 768}, nullptr);
    // CreateWindowedDevice is handed nothing but the target. It finds the adapter through the
    // ordinal and the window through the adapter's record, so both have to be set before the call.
    adapter().deviceWindow = frame.mainWindow;
    target->adapterOrdinal = 0;
    return frame.CreateWindowedDevice(*target);
  }

  // Members are initialised in the order of their declaration: the services come from sys and the
  // frame is built on the services, so these three lines must not change places.
  FakeSystem sys;
  PlatformServices services = sys.services("m /t");
  RecordingFrame frame{services};
};

TEST(BuildDeviceList, KeepsModesOfAtLeast640x400OnceEachInSortedOrder) {
  Listed l({gfx::adapterWithOddModes(kMonitor)});
  ASSERT_EQ(l.build(), gfx::kOk);
  ASSERT_EQ(l.frame.adapterCount, 1);
  const DeviceRecord& hal = l.adapter().devices[0];
  struct Expected {
    int w, h;
  };
  // The first entry lies exactly on the limit, so 640x400 itself is kept.
  const Expected expected[] = {{640, 400}, {800, 600}, {1024, 768}};
  // A repeated mode or one that is too small would raise this count. Checking it with ASSERT also
  // stops the test before the loop could read past the end of the list.
  ASSERT_EQ(hal.modeCount, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(hal.modes[i].width, expected[i].w) << i;
    EXPECT_EQ(hal.modes[i].height, expected[i].h) << i;
    EXPECT_EQ(hal.modes[i].format, Format::X8R8G8B8) << i;
  }
}

TEST(BuildDeviceList, SortsByWidthHeightThenFormatCode) {
  // Standard modes in X8R8G8B8 (22) and R5G6B5 (23), both full-screen formats of the card.
  Listed l({gfx::halAdapter(kMonitor)});
  ASSERT_EQ(l.build(), gfx::kOk);
  const DeviceRecord& hal = l.adapter().devices[0];
  ASSERT_EQ(hal.modeCount, 8);
  for (int i = 1; i < hal.modeCount; ++i) {
    const ModeRecord& a = hal.modes[i - 1];
    const ModeRecord& b = hal.modes[i];
    // The third field is 0 on both sides, so the order can depend on nothing but width, height and
    // format.
    EXPECT_TRUE(
        CompareDisplayModes({a.width, a.height, 0, a.format}, {b.width, b.height, 0, b.format}))
        << i;
  }
  // Code 22 comes before code 23, and the second entry is still 640 wide: the list steps through
  // the formats before it moves on to a greater width.
  EXPECT_EQ(hal.modes[0].format, Format::X8R8G8B8);
  EXPECT_EQ(hal.modes[1].format, Format::R5G6B5);
  EXPECT_EQ(hal.modes[1].width, 640);
}

TEST(BuildDeviceList, ChoosesVertexProcessingByTheCardsCaps) {
  using gfx::kCreateHardwareVertexProcessing, gfx::kCreatePureDevice,
      gfx::kCreateSoftwareVertexProcessing, gfx::kCreateMultithreaded;
  struct Case {
    const char* name;
    gfx::AdapterDescription adapter;
    bool multithreaded;
    std::uint32_t expected;
  };
  // The flags are compared as a whole, so one too many fails a row just as one missing does. The
  // third and fourth rows use the same card and differ in the frame's multithreaded setting, which
  // adds or drops kCreateMultithreaded and changes nothing else.
  const Case cases[] = {
      {"no T&L", gfx::adapterWithoutHardwareTnL(kMonitor), true,
       kCreateSoftwareVertexProcessing | kCreateMultithreaded},
      {"T&L, not pure", gfx::adapterWithoutPureDevice(kMonitor), true,
       kCreateHardwareVertexProcessing | kCreateMultithreaded},
      {"pure", gfx::halAdapter(kMonitor), true,
       kCreateHardwareVertexProcessing | kCreatePureDevice | kCreateMultithreaded},
      {"pure, single-threaded", gfx::halAdapter(kMonitor), false,
       kCreateHardwareVertexProcessing | kCreatePureDevice},
      {"software device", gfx::softwareOnlyAdapter(kMonitor), true,
       kCreateSoftwareVertexProcessing | kCreateMultithreaded},
  };
  for (const Case& c : cases) {
    // Each row gets a system and a frame of its own, so no record, window or device is carried
    // over from the row before.
    Listed l({c.adapter}, c.multithreaded);
    ASSERT_EQ(l.build(), gfx::kOk) << c.name;
    ASSERT_EQ(l.adapter().deviceCount, 1) << c.name;
    // What the list stored for the first mode is the first of three readings. The same flags must
    // then appear in the draw target and in the device that was really created.
    EXPECT_EQ(l.adapter().devices[0].modes[0].behaviour, c.expected) << c.name;

    DrawTarget target;
    ASSERT_EQ(l.createDevice(&target), gfx::kOk) << c.name;
    EXPECT_EQ(target.behaviourFlags, c.expected) << c.name;
    ASSERT_TRUE(target.device) << c.name;
    EXPECT_EQ(target.device->getBehaviourFlags(), c.expected) << c.name;
  }
}

TEST(BuildDeviceList, AskTheApplicationBeforeTakingACombination) {
  Listed l({gfx::halAdapter(kMonitor)});
  std::vector<std::uint32_t> asked;
  // Notes each combination it is asked about and refuses those with the pure flag, although the
  // card offers it. The list then has to go on to the next combination instead of giving up.
  l.frame.accept = [&](const gfx::DeviceCaps&, std::uint32_t flags, Format) {
    asked.push_back(flags);
    return (flags & gfx::kCreatePureDevice) ? gfx::kFail : gfx::kOk;
  };
  ASSERT_EQ(l.build(), gfx::kOk);
  EXPECT_EQ(l.adapter().devices[0].modes[0].behaviour,
            gfx::kCreateHardwareVertexProcessing | gfx::kCreateMultithreaded);
  ASSERT_GE(asked.size(), 2u);
  // The application is asked about the flags without kCreateMultithreaded, yet the stored record
  // contains it: that flag is joined on after the answer, and an accept hook can't rely on seeing
  // it.
  EXPECT_EQ(asked[0], gfx::kCreateHardwareVertexProcessing | gfx::kCreatePureDevice);

  Listed refused({gfx::halAdapter(kMonitor)});
  // With every combination refused, building the list is still no error. The adapter keeps its
  // record, but has no HAL device.
  refused.frame.accept = [](const gfx::DeviceCaps&, std::uint32_t, Format) { return gfx::kFail; };
  ASSERT_EQ(refused.build(), gfx::kOk);
  EXPECT_FALSE(refused.adapter().hasHalDevice);
}

TEST(BuildDeviceList, TiesAdaptersToTheirMonitors) {
  Listed l({gfx::halAdapter(kMonitor + 7), gfx::halAdapter(kMonitor)});
  ASSERT_EQ(l.build(), gfx::kOk);
  ASSERT_EQ(l.frame.adapterCount, 2);
  EXPECT_EQ(l.adapter(0).monitorIndex, -1) << "its monitor is no screen of ours";
  EXPECT_EQ(l.adapter(1).monitorIndex, 0);
  // The link runs both ways, and neither side may assume equal indices: adapter 1 points to
  // monitor 0, and monitor 0 points back to adapter 1.
  EXPECT_EQ(l.frame.monitors[0].adapterOrdinal, 1);
}

TEST(CreateWindowedDevice, ADesktopFormatTheHalRejectsLeavesNoWindowedHal) {
  Listed l({gfx::adapterRejectingDesktopFormat(kMonitor)});
  ASSERT_EQ(l.build(), gfx::kOk);
  ASSERT_TRUE(l.adapter().hasHalDevice) << "its R5G6B5 modes still count";
  // hasHalDevice and canRenderWindowed are separate answers. A HAL can be listed for its
  // full-screen modes and still be of no use for a window.
  EXPECT_FALSE(l.adapter().devices[0].canRenderWindowed);
  DrawTarget target;
  // For a windowed device such a HAL counts as none, hence NoHardwareDevice and not the kFail that
  // comes back when every back buffer format is refused.
  EXPECT_EQ(l.createDevice(&target), status(FrameError::NoHardwareDevice));
}

TEST(CreateWindowedDevice, DisabledHardwareFallsBackToTheSoftwareDeviceOrFails) {
  gfx::AdapterScript both;
  both.monitor = kMonitor;
  both.sw = true;
  struct Case {
    gfx::AdapterDescription adapter;
    bool disabled;
    Status expected;
    // Read only in the rows that expect kOk, so the Hal in the failing row has no effect.
    gfx::DeviceType type;
  };
  const Case cases[] = {
      {gfx::scriptedAdapter(both), false, gfx::kOk, gfx::DeviceType::Hal},
      {gfx::scriptedAdapter(both), true, gfx::kOk, gfx::DeviceType::Sw},
      {gfx::halAdapter(kMonitor), true, status(FrameError::NoHardwareDevice), gfx::DeviceType::Hal},
      {gfx::softwareOnlyAdapter(kMonitor), false, gfx::kOk, gfx::DeviceType::Sw},
  };
  for (const Case& c : cases) {
    Listed l({c.adapter});
    ASSERT_EQ(l.build(), gfx::kOk);
    // Set after the list is built: the HAL stays in the list and is passed over when the device is
    // chosen. With a software device beside it that one is taken; without one the call fails.
    l.adapter().hardwareDisabled = c.disabled;
    DrawTarget target;
    EXPECT_EQ(l.createDevice(&target), c.expected);
    if (c.expected == gfx::kOk) {
      EXPECT_EQ(target.deviceType, c.type);
      // currentDevice must follow the choice. If it still pointed to the HAL after the fallback,
      // later readers of the record would take the wrong device.
      EXPECT_EQ(l.adapter().devices[l.adapter().currentDevice].type, c.type);
    }
  }
}

TEST(CreateWindowedDevice, TriesTheDesktopFormatThenA8R8G8B8BeforeX8R8G8B8) {
  gfx::AdapterScript highColour;
  highColour.monitor = kMonitor;
  // The desktop format is missing from the windowed back buffer formats below, so the first try is
  // bound to fail and the order of the two fallbacks decides.
  highColour.desktop = {1024, 768, 60, Format::R5G6B5};
  highColour.fullScreenFormats = {Format::X8R8G8B8, Format::R5G6B5, Format::A8R8G8B8};
  // X8R8G8B8 is named first here, yet A8R8G8B8 is expected: the order comes from
  // CreateWindowedDevice, not from the card's list.
  highColour.windowedBackBufferFormats = {Format::X8R8G8B8, Format::A8R8G8B8};
  struct Case {
    const char* name;
    gfx::AdapterDescription adapter;
    Format expected;
  };
  // In the first row both formats are accepted. Had the fallbacks been tried first, A8R8G8B8 would
  // have won, so getting X8R8G8B8 proves that the desktop format came before them.
  const Case cases[] = {
      {"desktop format taken, nothing else tried",
       gfx::adapterWithWindowedFormats({Format::X8R8G8B8, Format::A8R8G8B8}, kMonitor),
       Format::X8R8G8B8},
      {"desktop refused: A8R8G8B8 first", gfx::scriptedAdapter(highColour), Format::A8R8G8B8},
      {"only A8R8G8B8", gfx::adapterWithWindowedFormats({Format::A8R8G8B8}, kMonitor),
       Format::A8R8G8B8},
  };
  for (const Case& c : cases) {
    Listed l({c.adapter});
    ASSERT_EQ(l.build(), gfx::kOk) << c.name;
    DrawTarget target;
    ASSERT_EQ(l.createDevice(&target), gfx::kOk) << c.name;
    EXPECT_EQ(target.presentParams.backBufferFormat, c.expected) << c.name;
  }

  // With no format accepted the list can still be built; the failure shows when the device is
  // created, after the last try.
  Listed refused({gfx::adapterWithWindowedFormats({}, kMonitor)});
  ASSERT_EQ(refused.build(), gfx::kOk);
  DrawTarget target;
  EXPECT_EQ(refused.createDevice(&target), gfx::kFail);
}

TEST(CreateWindowedDevice, FillsThePresentationParameters) {
  Listed l({gfx::halAdapter(kMonitor)});
  ASSERT_EQ(l.build(), gfx::kOk);
  DrawTarget target;
  ASSERT_EQ(l.createDevice(&target), gfx::kOk);
  const gfx::PresentParameters& p = target.presentParams;
  // In Direct3D a zero size for a windowed device means the size of the window's client area. A
  // reset with the same parameters therefore picks up a new window size by itself.
  EXPECT_EQ(p.backBufferWidth, 0);
  EXPECT_EQ(p.backBufferHeight, 0);
  EXPECT_EQ(p.backBufferCount, 1);
  // Direct3D 9 allows the Copy swap effect with a single back buffer only, so this value and the
  // count above belong together.
  EXPECT_EQ(p.swapEffect, gfx::SwapEffect::Copy);
  EXPECT_TRUE(p.windowed);
  EXPECT_FALSE(p.enableAutoDepthStencil) << "nothing the program draws tests depth";
  EXPECT_EQ(p.flags, gfx::kPresentFlagLockableBackBuffer);
  // The device window is the presenter object that belongs to the main window, not the window
  // handle.
  EXPECT_EQ(p.deviceWindow, l.sys.windows.presenter(l.frame.mainWindow));
  EXPECT_EQ(target.monitorIndex, 0);
}

TEST(FindBestAdapter, TheFirstMonitorWithAHalDecidesElseTheLastWithASoftwareDevice) {
  using platform::DisplayDevice;
  // Lays n screens of 1024x768 side by side, the first one primary. Screen 1, for example, covers
  // x from 1024 to 2048.
  const auto screens = [](int n) {
    std::vector<DisplayDevice> list;
    for (int i = 0; i < n; ++i) {
      DisplayDevice d;
      d.name = "S" + std::to_string(i);
      d.attachedToDesktop = true;
      d.primary = i == 0;
      d.desktopRect = {i * 1024, 0, i * 1024 + 1024, 768};
      list.push_back(d);
    }
    return list;
  };
  struct Case {
    const char* name;
    std::vector<gfx::AdapterDescription> adapters;
    int expected;
  };
  // The monitors are gone through in order: a HAL ends the search at once, while a software device
  // is remembered and replaced by a later one. With software on 0 and a HAL on 1 the answer is 1;
  // with software on both it is 1 as well, as the last one found. Nothing found gives -1.
  const Case cases[] = {
      {"hal on the second screen beats software on the first",
       {gfx::softwareOnlyAdapter(kMonitor), gfx::halAdapter(kMonitor + 1)},
       1},
      {"first hal wins", {gfx::halAdapter(kMonitor), gfx::halAdapter(kMonitor + 1)}, 0},
      {"last software device",
       {gfx::softwareOnlyAdapter(kMonitor), gfx::softwareOnlyAdapter(kMonitor + 1)},
       1},
      {"an adapter without a monitor is never chosen", {gfx::halAdapter(0x9999)}, -1},
      {"no usable device", {gfx::scriptedAdapter({.monitor = kMonitor, .hal = false})}, -1},
  };
  for (const Case& c : cases) {
    Listed l(c.adapters);
    // The screens must be in place before build(), which enumerates them.
    l.sys.windows.setDisplayDevices(screens(2));
    // Even the rows without a usable device build their list with kOk; that there is none is told
    // by the -1 of FindBestAdapter.
    ASSERT_EQ(l.build(), gfx::kOk) << c.name;
    EXPECT_EQ(l.frame.FindBestAdapter(), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace marivelle::frame
