// The per-screen "Disable Hardware" choice, read below the program's key.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/frame/frame_fixture.h"

namespace marivelle::frame {
namespace {

using platform::MemoryWindowSystem;
using testing::FakeSystem;
using testing::kTestKey;
using testing::RecordingFrame;

// The handle the fake gives its first screen. The scripted adapters name the same handle, which is
// how the frame ties an adapter to a monitor.
constexpr std::uintptr_t kMonitor = MemoryWindowSystem::kFirstMonitor;

// What the registry holds for one screen. An empty optional means the value is not written at all,
// which is a different case from writing 0.
struct ScreenValues {
  std::optional<gfx::Guid> adapterId;
  std::optional<std::uint32_t> disable;
};

// Writes the subkey of one screen, counted from 1: screen 2 goes to "Screen 2" below the test key.
// The subkey is made even if neither value is given.
void store(platform::MemoryRegistry& registry, int screen, const ScreenValues& v) {
  const std::string path = std::string(kTestKey) + "\\Screen " + std::to_string(screen);
  registry.createKey(path);
  if (v.adapterId) registry.setValue(path, "Adapter ID", platform::kRegBinary, *v.adapterId);
  if (v.disable) {
    // The registry takes values as raw bytes, so the number is copied into four of them in the
    // machine's own byte order.
    std::uint8_t bytes[4];
    std::memcpy(bytes, &*v.disable, 4);
    registry.setValue(path, "Disable Hardware", platform::kRegDword, bytes);
  }
}

gfx::Guid idOf(const gfx::AdapterDescription& a) {
  return a.identifier.deviceIdentifier;
}

TEST(LoadScreenSettings, DisablesTheHardwareOfTheScreensAdapterOnlyWhenItsIdentifierFits) {
  const gfx::AdapterDescription hal = gfx::halAdapter(kMonitor);
  const gfx::AdapterDescription other = gfx::adapterWithoutPureDevice(kMonitor);
  struct Case {
    const char* name;
    std::vector<std::pair<int, ScreenValues>> stored;
    bool disabled;
  };
  // The choice counts when no identifier is stored or when the stored one is the adapter's own,
  // and an identifier of another adapter cancels it. One case stores 7 instead of 1 and still
  // disables the hardware.
  const Case cases[] = {
      {"no subkey", {}, false},
      {"disabled, for any adapter", {{1, {std::nullopt, 1}}}, true},
      {"disabled, for this adapter", {{1, {idOf(hal), 1}}}, true},
      {"disabled, for an all-zero identifier", {{1, {gfx::Guid{}, 7}}}, true},
      {"disabled, for another adapter", {{1, {idOf(other), 1}}}, false},
      {"allowed", {{1, {idOf(hal), 0}}}, false},
      {"the subkey of another screen", {{2, {std::nullopt, 1}}}, false},
  };
  for (const Case& c : cases) {
    FakeSystem sys;
    sys.adapterList = {hal};
    sys.registry.createKey(kTestKey);
    for (const auto& [screen, values] : c.stored) store(sys.registry, screen, values);
    PlatformServices services = sys.services("m /t");
    RecordingFrame frame(services);
    // Startup calls LoadSettings, where the recording frame opens the test key and passes it to
    // LoadScreenSettings. The registry therefore has to be filled before this line.
    ASSERT_EQ(frame.Startup(), gfx::kOk) << c.name;
    ASSERT_EQ(frame.adapterCount, 1) << c.name;
    EXPECT_EQ(frame.adapters[0]->hardwareDisabled, c.disabled) << c.name;
  }
}

TEST(LoadScreenSettings, NumbersScreensByMonitorAndCarriesTheIdentifierOn) {
  std::vector<platform::DisplayDevice> screens(2);
  for (int i = 0; i < 2; ++i) {
    screens[i].name = "S" + std::to_string(i);
    screens[i].attachedToDesktop = true;
    screens[i].primary = i == 0;
    // Two screens side by side, the first from 0 to 1024 and the second from 1024 to 2048.
    screens[i].desktopRect = {i * 1024, 0, i * 1024 + 1024, 768};
  }
  const gfx::AdapterDescription first = gfx::halAdapter(kMonitor);
  const gfx::AdapterDescription second = gfx::adapterWithoutPureDevice(kMonitor + 1);
  struct Case {
    const char* name;
    std::vector<gfx::AdapterDescription> adapters;
    std::vector<std::pair<int, ScreenValues>> stored;
    std::vector<bool> disabled;  // per adapter
  };
  // The screen number follows the monitor, not the adapter: in the first case the only adapter has
  // index 0 but sits on the second monitor, so it reads Screen 2 and is disabled. In the second
  // case Screen 2 has no identifier and inherits the first adapter's, which does not fit the
  // second adapter, so its 1 has no effect.
  const Case cases[] = {
      {"the first screen has no adapter: the second reads Screen 2",
       {gfx::adapterWithoutPureDevice(kMonitor + 1)},
       {{1, {std::nullopt, 0}}, {2, {std::nullopt, 1}}},
       {true}},
      {"a screen without its own identifier is held to the one read before",
       {first, second},
       {{1, {idOf(first), 0}}, {2, {std::nullopt, 1}}},
       {false, false}},
      {"each screen with its own identifier",
       {first, second},
       {{1, {idOf(first), 1}}, {2, {idOf(second), 1}}},
       {true, true}},
  };
  for (const Case& c : cases) {
    FakeSystem sys;
    sys.windows.setDisplayDevices(screens);
    sys.adapterList = c.adapters;
    sys.registry.createKey(kTestKey);
    for (const auto& [screen, values] : c.stored) store(sys.registry, screen, values);
    PlatformServices services = sys.services("m /t");
    RecordingFrame frame(services);
    ASSERT_EQ(frame.Startup(), gfx::kOk) << c.name;
    // The expected list also fixes how many adapters there must be, one for each entry.
    ASSERT_EQ(frame.adapterCount, static_cast<int>(c.disabled.size())) << c.name;
    for (std::size_t a = 0; a < c.disabled.size(); ++a)
      EXPECT_EQ(frame.adapters[a]->hardwareDisabled, c.disabled[a]) << c.name << ", adapter " << a;
  }
}

TEST(LoadScreenSettings, DisabledHardwareWithoutASoftwareDeviceFailsTheDrawTarget) {
  struct Case {
    const char* commandLine;
    FrameError expected;
  };
  // HOST stands for a window that can only be made once the case has its own fake system, so the
  // command line is completed inside the loop.
  for (const Case c :
       {Case{"m /t", FrameError::CreateDeviceFailed}, Case{"m /p HOST", FrameError::NoPreview}}) {
    FakeSystem sys;
    sys.registry.createKey(kTestKey);
    store(sys.registry, 1, {std::nullopt, 1});
    std::string commandLine = c.commandLine;
    if (commandLine.ends_with("HOST"))
      commandLine = "m /p " + std::to_string(sys.windows.addForeignWindow(200, 150));
    PlatformServices services = sys.services(commandLine);
    RecordingFrame frame(services);
    ASSERT_EQ(frame.Startup(), gfx::kOk);
    // Disabled hardware alone is no error at start-up; it shows when the draw target is set up and
    // no device is left to create.
    ASSERT_FALSE(frame.errorMode);
    frame.SetUpDrawTargets();
    EXPECT_TRUE(frame.errorMode) << c.commandLine;
    // The same failure carries a different code in each mode, so that a preview reports that it
    // has no picture to show.
    EXPECT_EQ(frame.errorCode, status(c.expected)) << c.commandLine;
    EXPECT_EQ(frame.drawTargetCount, 0);
  }
}

}  // namespace
}  // namespace marivelle::frame
