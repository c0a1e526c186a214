/*
 * Carries one application object from start-up through its run to an exit code.
 */
#include "app/run_marivelle.h"

namespace marivelle::app {

int runRippleApp(frame::PlatformServices& services, RippleOptions options) {
  RippleApp app(services, std::move(options));
  if (gfx::failed(app.Startup())) return app.exitCode();
  const int executed = app.Execute();
  // A nonzero code from the run outranks that of a failed store.
  return executed != 0 ? executed : app.storeExitCode();
}

}  // namespace marivelle::app
