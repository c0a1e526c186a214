#pragma once
// A frame on the in-memory services: a fake windowing system with one 1024 x 768 screen, a
// clock moved by hand (or by the fake's sleeps), a memory registry and a scripted adapter
// list. RecordingFrame notes every scene operation the frame calls, and can be told to
// fail some of them.

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frame/saver_frame.h"
#include "gfx/scripted_adapters.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/memory_instance.h"
#include "platform/memory/memory_window_system.h"
#include "platform/memory/memory_registry.h"

namespace marivelle::frame::testing {

struct FakeSystem {
  FakeSystem() { clock.advanceSeconds(5); }

  PlatformServices services(std::string commandLine) {
    return PlatformServices{
        .windows = windows,
        .clock = clock,
        .registry = registry,
        .instanceMarker = platform::acquireMemoryInstanceMarker,
        .askFirstInstance = platform::askMemoryInstanceToFront,
        .displayName = ":7",
        .adapters = [this]() -> std::optional<std::vector<gfx::AdapterDescription>> {
          if (noDirect3D) return std::nullopt;
          return adapterList;
        },
        .commandLine = std::move(commandLine),
        .diagnostics = debug ? &diagnostics : nullptr,
        .notices = &notices,
    };
  }

  platform::ManualClock clock;
  platform::MemoryWindowSystem windows{1024, 768, &clock};
  platform::MemoryRegistry registry;
  std::vector<gfx::AdapterDescription> adapterList{
      gfx::halAdapter(platform::MemoryWindowSystem::kFirstMonitor)};
  bool noDirect3D = false;
  bool debug = false;  // as MARIVELLE_DEBUG=1 asks
  std::ostringstream diagnostics;
  std::ostringstream notices;
};

class RecordingFrame : public SaverFrame {
 public:
  using SaverFrame::SaverFrame;

  std::vector<std::string> calls;
  std::optional<Status> failCreateDeviceResources, failCreateVolatileResources;
  // Fails CreateVolatileResources from its n-th call on (1 = the first).
  int failVolatileFromCall = 0;
  int volatileCalls = 0;
  std::vector<gfx::SurfaceDesc> volatileSizes;  // backBufferDesc at each CreateVolatileResources
  std::function<Status(const gfx::DeviceCaps&, std::uint32_t, gfx::Format)> accept;

  void ShowOptions() override { calls.push_back("ShowOptions"); }
  Status LoadSettings() override {
    calls.push_back("LoadSettings");
    store::RegistryKey key = store::RegistryKey::create(services.registry, "Software\\Test",
                                                              store::RegAccess::Read);
    if (key.isOpen()) LoadScreenSettings(key);
    return gfx::kOk;
  }
  Status AcceptDevice(const gfx::DeviceCaps& caps, std::uint32_t flags,
                      gfx::Format format) override {
    return accept ? accept(caps, flags, format) : gfx::kOk;
  }
  Status PrepareScene() override {
    calls.push_back("PrepareScene");
    return gfx::kOk;
  }
  Status CreateDeviceResources() override {
    calls.push_back("CreateDeviceResources");
    return failCreateDeviceResources.value_or(gfx::kOk);
  }
  Status CreateVolatileResources() override {
    calls.push_back("CreateVolatileResources");
    volatileSizes.push_back(backBufferDesc);
    ++volatileCalls;
    if (failVolatileFromCall > 0 && volatileCalls >= failVolatileFromCall) return gfx::kFail;
    return failCreateVolatileResources.value_or(gfx::kOk);
  }
  Status AdvanceFrame() override {
    calls.push_back("AdvanceFrame");
    return gfx::kOk;
  }
  Status DrawFrame() override {
    calls.push_back("DrawFrame");
    return gfx::kOk;
  }
  Status ReleaseVolatileResources() override {
    calls.push_back("ReleaseVolatileResources");
    return gfx::kOk;
  }
  Status DestroyDeviceResources() override {
    calls.push_back("DestroyDeviceResources");
    return gfx::kOk;
  }
  Status ReleaseScene() override {
    calls.push_back("ReleaseScene");
    return gfx::kOk;
  }

  // The calls since the last look, which are then forgotten.
  std::vector<std::string> takeCalls() { return std::exchange(calls, {}); }
};

// The registry key the recording frame reads its per-screen settings from.
inline constexpr std::string_view kTestKey = "Software\\Test";

}  // namespace marivelle::frame::testing
