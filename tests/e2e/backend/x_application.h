#pragma once
// The X backend tests run against a private X server the test environment starts, with one
// QApplication on Qt's xcb platform connected to it. Each test runs in a process of its own
// (CTest runs them one by one), so each has a server of its own as well. With
// MARIVELLE_E2E_WITHOUT_SHM=1 the server has no MIT-SHM, as a server on another machine
// offers none a client could use; with MARIVELLE_E2E_COMPOSITOR=1 a compositing manager
// (xcompmgr) runs on it, so every window is redirected and drawn by it.

#include <string>
#include <vector>

#include "harness/x_display.h"

namespace marivelle::e2e {

using harness::Milliseconds;
using harness::VirtualDisplay;

// The server, or null when none could be started (the reason in *why).
const VirtualDisplay* testDisplay(std::string* why = nullptr);

// Whether the server was started without MIT-SHM.
bool serverWithoutSharedMemory();
// Whether a compositing manager was asked for.
bool compositorWanted();

// The X errors on Qt's connection since the last call.
std::vector<std::string> takeXErrors();

// Handles Qt's events until `condition` holds or `bound` has passed.
bool pumpUntil(const std::function<bool()>& condition, Milliseconds bound = std::chrono::seconds(10));

}  // namespace marivelle::e2e

#define MARIVELLE_SKIP_WITHOUT_X()                                   \
  do {                                                               \
    std::string marivelleWhy;                                        \
    if (::marivelle::e2e::testDisplay(&marivelleWhy) == nullptr)     \
      GTEST_SKIP() << marivelleWhy;                                  \
  } while (false)
