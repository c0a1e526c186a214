#pragma once
// The process entry, given the services of the system it runs on: the desktop program's
// main builds the real services, the headless renderer and the tests the in-memory ones,
// and all run the same application through runRippleApp.

#include "app/ripple_app.h"
#include "frame/platform_services.h"

namespace marivelle::app {

// The application on `services` (whose commandLine chooses the run mode): start-up, then
// the run mode's work. 0 as a screen saver ends, also when a second instance was refused,
// which says nothing; 1 when a preview had no window to draw into, or when a run for the
// options alone could not store what its OK confirmed, which it says.
int runRippleApp(frame::PlatformServices& services, RippleOptions options = {});

}  // namespace marivelle::app
