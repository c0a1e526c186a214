#pragma once
// The process entry, given the services of the system it runs on. The desktop program's
// main builds the real services and calls runMarivelle; the headless renderer and the
// tests run the same application on the in-memory ones through runRippleApp.

#include "app/ripple_app.h"
#include "frame/platform_services.h"

namespace marivelle::app {

// The application on `services` (whose commandLine chooses the run mode): start-up, then
// the run mode's work. 0 in every case, as a screen saver ends; also when a second instance
// was refused, which says nothing.
int runRippleApp(frame::PlatformServices& services, RippleOptions options = {});

// The same with the command line taken from the process's arguments.
int runMarivelle(int argc, char** argv, frame::PlatformServices& services);

}  // namespace marivelle::app
