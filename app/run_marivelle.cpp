/*
 * Starts the application and runs it, returning its own exit code when start-up fails.
 */
#include "app/run_marivelle.h"

namespace marivelle::app {

int runRippleApp(frame::PlatformServices& services, RippleOptions options) {
  RippleApp app(services, std::move(options));
  if (gfx::failed(app.Startup())) return app.exitCode();
  return app.Execute();
}

}  // namespace marivelle::app
