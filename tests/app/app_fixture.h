#pragma once
// The application run on the in-memory services, with actions at chosen idle steps of its
// message loop (each step is one 10 ms sleep of the fake clock followed by one rendering
// step), and what the run leaves behind: frames presented, threads, the registry.

#include <dirent.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/in_memory_platform.h"
#include "app/run_marivelle.h"
#include "settings/settings_store.h"

namespace marivelle::app::testing {

// Threads of this process right now. A thread that was joined may still be listed for a
// moment while the system finishes it, so counts that must have come down are waited for.
inline int threadCount() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++n;
    ::closedir(d);
  }
  return n;
}

// Waits, for 10 seconds at most, until no more than `limit` threads are left; the count then.
inline int threadsSettledTo(int limit) {
  int n = threadCount();
  for (int i = 0; i < 10000 && n > limit; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    n = threadCount();
  }
  return n;
}

// The threads of the process when it runs nothing of ours. A thread is started and joined
// first, so a helper the runtime makes at the process's first thread (ThreadSanitizer has
// one) is counted already.
inline int baselineThreads() {
  int during = 0;
  std::thread([&] { during = threadCount(); }).join();
  return threadsSettledTo(during - 1);
}

struct Scripted {
  Scripted(int width, int height) : platform(width, height) {
    platform.windows.setSleepHook([this](int ms) {
      if (stepCounts > 0) {
        platform.clock.advanceCounts(stepCounts);
      } else {
        platform.clock.advanceMilliseconds(ms);
      }
      ++steps;
      auto it = actions.find(steps);
      if (it != actions.end()) it->second();
      // However a test goes wrong, its run ends.
      if (steps == kGiveUp) platform.windows.postMessage({0, platform::kWmEndSession, 0, 0});
    });
    platform.windows.setPresentObserver(
        [this](platform::WindowHandle, const std::uint8_t*, int, int w, int h) {
          ++presents;
          lastWidth = w;
          lastHeight = h;
        });
  }

  void at(int step, std::function<void()> action) { actions[step] = std::move(action); }
  platform::WindowHandle window() const {
    const auto created = platform.windows.createdWindows();
    return created.empty() ? 0 : created.front();
  }
  void pressEsc() {
    platform.windows.postMessage({window(), platform::kWmKeyDown, platform::kVkEscape, 0});
  }
  void endSession() { platform.windows.postMessage({0, platform::kWmEndSession, 0, 0}); }
  platform::MemoryPresenter& presenter() { return *platform.windows.memoryPresenter(window()); }

  // Runs the application with `commandLine` to its end.
  int run(const std::string& commandLine, RippleOptions options = {}) {
    services = std::make_unique<frame::PlatformServices>(platform.services(commandLine));
    return runRippleApp(*services, std::move(options));
  }

  static constexpr int kGiveUp = 5000;
  InMemoryPlatform platform;
  std::unique_ptr<frame::PlatformServices> services;
  std::map<int, std::function<void()>> actions;
  std::int64_t stepCounts = 0;  // counts per step instead of the 10 ms asked for
  int steps = 0;
  int presents = 0;
  int lastWidth = 0, lastHeight = 0;
};

// A value of the program's key in the store, or nothing.
inline std::optional<std::vector<std::uint8_t>> storedValue(platform::RegistryStore& store,
                                                            std::string_view name) {
  platform::RegValue v;
  if (store.getValue(settings::kRegistryKeyPath, name, &v) != platform::kRegOk) return std::nullopt;
  return v.data;
}

}  // namespace marivelle::app::testing
