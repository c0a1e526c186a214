// The adapter queries and checks on scripted adapter lists, and device creation's checks.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "gfx/scripted_adapters.h"
#include "platform/memory/memory_presenter.h"
#include "gfx/direct3d.h"

namespace marivelle::gfx {
namespace {

// Asks Direct3D objects, each built from scripted adapter descriptions, what they offer, and then
// lets them create devices. The queries come first: identity, modes, caps, and the format checks
// for display, back buffer and depth. Two tables of cases follow the same path, one through
// checkDeviceType and one through createDevice, with a memory window as the device's target. Most
// of them need no device at all, so a failure there lies in the adapter data or the checks.
constexpr Format X8 = Format::X8R8G8B8;

TEST(Direct3D, AnswersForTheScriptedHalAdapter) {
  // The argument is the adapter's monitor handle, which getAdapterMonitor has to hand back below.
  const Direct3D d3d({halAdapter(0x2002)});
  ASSERT_EQ(d3d.getAdapterCount(), 1);

  AdapterIdentifier id;
  ASSERT_EQ(d3d.getAdapterIdentifier(0, kEnumNoWhqlLevel, &id), kOk);
  EXPECT_EQ(id.description, "Scripted HAL");
  EXPECT_NE(id.deviceIdentifier, Guid{});

  DisplayMode mode;
  ASSERT_EQ(d3d.getAdapterDisplayMode(0, &mode), kOk);
  EXPECT_EQ(mode, (DisplayMode{1024, 768, 60, X8}));
  // Modes of both colour formats share one list, since the enumeration takes no format. The first
  // and last entries are read, at 0 and 15, and index 16 is just past the end.
  ASSERT_EQ(d3d.getAdapterModeCount(0), 16);
  ASSERT_EQ(d3d.enumAdapterModes(0, 0, &mode), kOk);
  EXPECT_EQ(mode, (DisplayMode{640, 480, 60, X8}));
  ASSERT_EQ(d3d.enumAdapterModes(0, 15, &mode), kOk);
  EXPECT_EQ(mode, (DisplayMode{1280, 1024, 75, Format::R5G6B5}));
  EXPECT_EQ(d3d.enumAdapterModes(0, 16, &mode), kInvalidCall);
  EXPECT_EQ(d3d.getAdapterMonitor(0), 0x2002u);

  DeviceCaps caps;
  ASSERT_EQ(d3d.getDeviceCaps(0, DeviceType::Hal, &caps), kOk);
  EXPECT_EQ(caps.deviceType, DeviceType::Hal);
  EXPECT_EQ(caps.adapterOrdinal, 0);
  EXPECT_NE(caps.caps2 & kCaps2CanRenderWindowed, 0u);
  // The adapter exists but has no such device type, so the answer is kNotAvailable; kInvalidCall
  // is kept for a bad ordinal.
  EXPECT_EQ(d3d.getDeviceCaps(0, DeviceType::Sw, &caps), kNotAvailable);
  EXPECT_EQ(d3d.getDeviceCaps(0, DeviceType::Ref, &caps), kNotAvailable);
}

TEST(Direct3D, BadOrdinalsAreRefused) {
  const Direct3D d3d({halAdapter()});
  AdapterIdentifier id;
  DisplayMode mode;
  DeviceCaps caps;
  // With one adapter only ordinal 0 is valid, and 1 is the first beyond the list. Calls that
  // return a status refuse with kInvalidCall; those that return a count or a handle give 0.
  for (int ordinal : {-1, 1, 9}) {
    EXPECT_EQ(d3d.getAdapterIdentifier(ordinal, 0, &id), kInvalidCall);
    EXPECT_EQ(d3d.getAdapterDisplayMode(ordinal, &mode), kInvalidCall);
    EXPECT_EQ(d3d.getAdapterModeCount(ordinal), 0);
    EXPECT_EQ(d3d.enumAdapterModes(ordinal, 0, &mode), kInvalidCall);
    EXPECT_EQ(d3d.getAdapterMonitor(ordinal), 0u);
    EXPECT_EQ(d3d.getDeviceCaps(ordinal, DeviceType::Hal, &caps), kInvalidCall);
    EXPECT_EQ(d3d.checkDeviceType(ordinal, DeviceType::Hal, X8, X8, true), kInvalidCall);
  }
  // An empty adapter list is allowed and simply counts none.
  EXPECT_EQ(Direct3D({}).getAdapterCount(), 0);
}

// Compares only the two caps bits in question, each reduced to true or false, so other caps of an
// adapter may change without breaking this test.
TEST(Direct3D, VertexProcessingCapsFollowTheCard) {
  struct Case {
    AdapterDescription adapter;
    DeviceType type;
    bool transformAndLight, pure;
  };
  const Case cases[] = {{halAdapter(), DeviceType::Hal, true, true},
                        {adapterWithoutPureDevice(), DeviceType::Hal, true, false},
                        {adapterWithoutHardwareTnL(), DeviceType::Hal, false, false},
                        {softwareOnlyAdapter(), DeviceType::Sw, false, false}};
  for (const Case& c : cases) {
    const Direct3D d3d({c.adapter});
    DeviceCaps caps;
    ASSERT_EQ(d3d.getDeviceCaps(0, c.type, &caps), kOk) << c.adapter.identifier.description;
    EXPECT_EQ((caps.devCaps & kDevCapsHwTransformAndLight) != 0, c.transformAndLight)
        << c.adapter.identifier.description;
    EXPECT_EQ((caps.devCaps & kDevCapsPureDevice) != 0, c.pure) << c.adapter.identifier.description;
  }
  // An adapter with only a software device refuses the HAL even for the usual windowed formats.
  EXPECT_EQ(Direct3D({softwareOnlyAdapter()}).checkDeviceType(0, DeviceType::Hal, X8, X8, true), kNotAvailable);
}

// One question to checkDeviceType on adapter 0 and the status it must give. PrintTo makes a
// failure show the case's name instead of the raw bytes of the struct.
struct CheckCase {
  std::string name;
  AdapterDescription adapter;
  DeviceType type;
  Format display, backBuffer;
  bool windowed;
  Status expected;
  friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
};

class DeviceTypeCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(DeviceTypeCheck, AnswersAsScripted) {
  const CheckCase& c = GetParam();
  EXPECT_EQ(Direct3D({c.adapter}).checkDeviceType(0, c.type, c.display, c.backBuffer, c.windowed), c.expected);
}

// In a window the display format must be the desktop's, and the back buffer may add alpha to it.
// In full screen the two formats must be equal. So a pair of R5G6B5 is taken in full screen on the
// X8R8G8B8 desktop but refused in a window, and X8R8G8B8 with A8R8G8B8 goes the other way round.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceTypeCheck,
    ::testing::Values(
        CheckCase{"WindowedOnTheDesktop", halAdapter(), DeviceType::Hal, X8, X8, true, kOk},
        CheckCase{"WindowedAlphaBackBuffer", halAdapter(), DeviceType::Hal, X8, Format::A8R8G8B8, true, kOk},
        CheckCase{"WindowedSixteenBitBackBuffer", halAdapter(), DeviceType::Hal, X8, Format::R5G6B5, true,
                  kNotAvailable},
        CheckCase{"WindowedOffTheDesktopFormat", halAdapter(), DeviceType::Hal, Format::R5G6B5, Format::R5G6B5, true,
                  kNotAvailable},
        CheckCase{"FullScreenDesktopFormat", halAdapter(), DeviceType::Hal, X8, X8, false, kOk},
        CheckCase{"FullScreenOtherFormat", halAdapter(), DeviceType::Hal, Format::R5G6B5, Format::R5G6B5, false, kOk},
        CheckCase{"FullScreenMixedFormats", halAdapter(), DeviceType::Hal, X8, Format::A8R8G8B8, false, kNotAvailable},
        CheckCase{"NoSoftwareDevice", halAdapter(), DeviceType::Sw, X8, X8, true, kNotAvailable},
        CheckCase{"SoftwareDevice", softwareOnlyAdapter(), DeviceType::Sw, X8, X8, false, kOk},
        CheckCase{"HalRejectsItsDesktop", adapterRejectingDesktopFormat(), DeviceType::Hal, X8, X8, false,
                  kNotAvailable},
        CheckCase{"DesktopFormatRefusedWindowed", adapterWithWindowedFormats({Format::A8R8G8B8}), DeviceType::Hal, X8,
                  X8, true, kNotAvailable},
        CheckCase{"AlphaTakenWindowed", adapterWithWindowedFormats({Format::A8R8G8B8}), DeviceType::Hal, X8,
                  Format::A8R8G8B8, true, kOk}),
    [](const auto& info) { return info.param.name; });

// The same adapter refuses its desktop format in full screen in the table above, yet the windowed
// cap must stay set: the two are separate answers.
TEST(Direct3D, AdapterRejectingItsDesktopCanStillRenderWindowed) {
  DeviceCaps caps;
  ASSERT_EQ(Direct3D({adapterRejectingDesktopFormat()}).getDeviceCaps(0, DeviceType::Hal, &caps), kOk);
  EXPECT_NE(caps.caps2 & kCaps2CanRenderWindowed, 0u);
}

TEST(Direct3D, DepthFormatsAreCheckedAgainstTheAdapterFormat) {
  const Direct3D standard({halAdapter()});
  const Direct3D deep({adapterWithDepthFormats({Format::D24X8, Format::D32})});
  // A depth format counts as usable only if both queries accept it: the adapter must offer it, and
  // it must go with the render target format.
  const auto depthOk = [](const Direct3D& d3d, Format depth) {
    return d3d.checkDeviceFormat(0, DeviceType::Hal, X8, kUsageDepthStencil, ResourceType::Surface, depth) == kOk &&
           d3d.checkDepthStencilMatch(0, DeviceType::Hal, X8, X8, depth) == kOk;
  };
  // The two adapters overlap in none of these formats: the standard one takes D16 and D24S8, the
  // deep one D24X8 and D32. An answer that ignored the adapter's own list would fail in at least
  // one column.
  for (auto [depth, inStandard, inDeep] :
       {std::tuple{Format::D16, true, false}, {Format::D15S1, false, false}, {Format::D24X8, false, true},
        {Format::D24S8, true, false}, {Format::D24X4S4, false, false}, {Format::D32, false, true}}) {
    EXPECT_EQ(depthOk(standard, depth), inStandard) << static_cast<int>(depth);
    EXPECT_EQ(depthOk(deep, depth), inDeep) << static_cast<int>(depth);
  }
  // The first format is the adapter's display format, not the target's. A8R8G8B8 is refused there
  // even with D16, which the adapter does offer.
  EXPECT_EQ(standard.checkDeviceFormat(0, DeviceType::Hal, Format::A8R8G8B8, kUsageDepthStencil,
                                       ResourceType::Surface, Format::D16),
            kNotAvailable)
      << "not a format the adapter displays";
  EXPECT_EQ(standard.checkDeviceFormat(0, DeviceType::Hal, X8, 0, ResourceType::Texture, Format::A4R4G4B4), kOk);
  EXPECT_EQ(standard.checkDeviceFormat(0, DeviceType::Hal, X8, kUsageRenderTarget, ResourceType::Surface,
                                       Format::A8R8G8B8),
            kOk);

  AdapterDescription picky = halAdapter();
  // Excludes one pair of target and depth format. D16 is still offered as a format and still
  // matches an A8R8G8B8 target; only its match with X8R8G8B8 is refused, so a caller has to ask
  // both questions.
  picky.deviceTypes[0].depthMismatches = {{X8, Format::D16}};
  const Direct3D pickyD3d({picky});
  EXPECT_EQ(pickyD3d.checkDeviceFormat(0, DeviceType::Hal, X8, kUsageDepthStencil, ResourceType::Surface,
                                       Format::D16),
            kOk);
  EXPECT_EQ(pickyD3d.checkDepthStencilMatch(0, DeviceType::Hal, X8, X8, Format::D16), kNotAvailable);
  EXPECT_EQ(pickyD3d.checkDepthStencilMatch(0, DeviceType::Hal, X8, Format::A8R8G8B8, Format::D16), kOk);
}

TEST(Direct3D, OddModesAreEnumeratedAsTheCardListsThem) {
  // Filtering small modes and repeated refresh rates is the device list's work, not ours.
  const Direct3D d3d({adapterWithOddModes()});
  ASSERT_EQ(d3d.getAdapterModeCount(0), 24);
  // The entries must keep the card's order and its oddities: 1024 x 768 at 85 Hz comes first and
  // at 60 Hz only at index 8, and sizes such as 320 x 200 and 640 x 399 are not dropped.
  std::vector<DisplayMode> modes(24);
  for (int i = 0; i < 24; ++i) ASSERT_EQ(d3d.enumAdapterModes(0, i, &modes[i]), kOk);
  EXPECT_EQ(modes[0], (DisplayMode{1024, 768, 85, X8}));
  EXPECT_EQ(modes[1], (DisplayMode{320, 200, 85, X8}));
  EXPECT_EQ(modes[8], (DisplayMode{1024, 768, 60, X8}));
  EXPECT_EQ(modes[23], (DisplayMode{640, 399, 72, X8}));
}

TEST(Direct3D, TheDesktopModeCanChange) {
  // Not const like the others, because setting the mode changes the adapter's state, which the
  // next query must reflect.
  Direct3D d3d({halAdapter()});
  ASSERT_EQ(d3d.setAdapterDisplayMode(0, {1280, 1024, 75, X8}), kOk);
  DisplayMode mode;
  ASSERT_EQ(d3d.getAdapterDisplayMode(0, &mode), kOk);
  EXPECT_EQ(mode.width, 1280);
  EXPECT_EQ(d3d.setAdapterDisplayMode(1, mode), kInvalidCall);
}

// One request to createDevice and its expected status. The last flags spoil the window instead of
// the parameters: none given, lost beforehand, or without a client area.
struct CreateCase {
  std::string name;
  AdapterDescription adapter;
  DeviceType type;
  std::uint32_t behaviour;
  Format backBuffer, depth;  // Unknown depth: none
  bool windowed, withWindow, windowLost, zeroClient;
  Status expected;
  friend void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.name; }
};

class CreateDevice : public ::testing::TestWithParam<CreateCase> {};

// Builds the window and the parameters from the case and creates a device on adapter 0.
TEST_P(CreateDevice, ChecksTheRequest) {
  const CreateCase& c = GetParam();
  // A width of 0 with a height of 200: one empty side is enough to leave no client area. The
  // parameters name no size, so the back buffer would have to take it from here.
  platform::MemoryPresenter window(c.zeroClient ? 0 : 320, 200);
  if (c.windowLost) window.loseDevice();
  const Direct3D d3d({c.adapter});
  PresentParameters p;
  p.backBufferFormat = c.backBuffer;
  p.windowed = c.windowed;
  // An Unknown depth format turns the automatic depth buffer off, so the format on the next line
  // then plays no part.
  p.enableAutoDepthStencil = c.depth != Format::Unknown;
  p.autoDepthStencilFormat = c.depth;
  p.flags = kPresentFlagLockableBackBuffer;
  std::shared_ptr<Device> device;
  EXPECT_EQ(d3d.createDevice(0, c.type, c.withWindow ? &window : nullptr, c.behaviour, p, &device), c.expected);
  // The out pointer must be filled exactly when the call succeeds, so a refusal may not leave a
  // device behind.
  EXPECT_EQ(device != nullptr, c.expected == kOk);
  if (device) {
    // The flags are reported as they were asked for, with nothing added or dropped.
    EXPECT_EQ(device->getBehaviourFlags(), c.behaviour);
    EXPECT_EQ(device->getDeviceCaps().deviceType, c.type);
  }
}

constexpr std::uint32_t kSoftware = kCreateSoftwareVertexProcessing;
constexpr std::uint32_t kHardware = kCreateHardwareVertexProcessing;
constexpr Format kNoDepth = Format::Unknown;

// The first four requests succeed; each of the others breaks one rule. Exactly one kind of vertex
// processing must be named, so kCreateMultithreaded alone is refused, and so are software and
// hardware together. A pure device needs hardware processing and an adapter that offers it. A
// missing device type, full screen or a refused back buffer format gives kNotAvailable, but a
// depth format the adapter lacks gives kInvalidCall, as do a missing window and an empty client
// area. A lost window gives kDeviceLost.
INSTANTIATE_TEST_SUITE_P(
    Requests, CreateDevice,
    ::testing::Values(
        CreateCase{"PureHardware", halAdapter(), DeviceType::Hal, kHardware | kCreatePureDevice | kCreateMultithreaded,
                   X8, Format::D16, true, true, false, false, kOk},
        CreateCase{"Mixed", halAdapter(), DeviceType::Hal, kCreateMixedVertexProcessing, X8, kNoDepth, true, true,
                   false, false, kOk},
        CreateCase{"SoftwareOnTheSoftwareDevice", softwareOnlyAdapter(), DeviceType::Sw, kSoftware, X8, Format::D24S8,
                   true, true, false, false, kOk},
        CreateCase{"AlphaBackBuffer", halAdapter(), DeviceType::Hal, kSoftware, Format::A8R8G8B8, kNoDepth, true, true,
                   false, false, kOk},
        CreateCase{"HardwareWithoutTnL", adapterWithoutHardwareTnL(), DeviceType::Hal, kHardware, X8, kNoDepth, true,
                   true, false, false, kInvalidCall},
        CreateCase{"PureWithoutPureDevice", adapterWithoutPureDevice(), DeviceType::Hal, kHardware | kCreatePureDevice,
                   X8, kNoDepth, true, true, false, false, kInvalidCall},
        CreateCase{"PureWithSoftwareProcessing", halAdapter(), DeviceType::Hal, kSoftware | kCreatePureDevice, X8,
                   kNoDepth, true, true, false, false, kInvalidCall},
        CreateCase{"TwoKindsOfProcessing", halAdapter(), DeviceType::Hal, kSoftware | kHardware, X8, kNoDepth, true,
                   true, false, false, kInvalidCall},
        CreateCase{"NoKindOfProcessing", halAdapter(), DeviceType::Hal, kCreateMultithreaded, X8, kNoDepth, true, true,
                   false, false, kInvalidCall},
        CreateCase{"FullScreen", halAdapter(), DeviceType::Hal, kSoftware, X8, kNoDepth, false, true, false, false,
                   kNotAvailable},
        CreateCase{"BackBufferTheAdapterRefuses", halAdapter(), DeviceType::Hal, kSoftware, Format::R5G6B5, kNoDepth,
                   true, true, false, false, kNotAvailable},
        CreateCase{"DepthTheAdapterLacks", halAdapter(), DeviceType::Hal, kSoftware, X8, Format::D24X8, true, true,
                   false, false, kInvalidCall},
        CreateCase{"MissingDeviceType", halAdapter(), DeviceType::Sw, kSoftware, X8, kNoDepth, true, true, false, false,
                   kNotAvailable},
        CreateCase{"NoWindow", halAdapter(), DeviceType::Hal, kSoftware, X8, kNoDepth, true, false, false, false,
                   kInvalidCall},
        CreateCase{"WindowLost", halAdapter(), DeviceType::Hal, kSoftware, X8, kNoDepth, true, true, true, false,
                   kDeviceLost},
        CreateCase{"EmptyClientArea", halAdapter(), DeviceType::Hal, kSoftware, X8, kNoDepth, true, true, false, true,
                   kInvalidCall}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace marivelle::gfx
