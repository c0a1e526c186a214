#include "app/run_marivelle.h"

#include "frame/command_line.h"

namespace marivelle::app {

int runRippleApp(frame::PlatformServices& services, RippleOptions options) {
  RippleApp app(services, std::move(options));
  if (gfx::failed(app.Startup())) return 0;
  return app.Execute();
}

int runMarivelle(int argc, char** argv, frame::PlatformServices& services) {
  services.commandLine = frame::joinCommandLine(argc, argv);
  return runRippleApp(services);
}

}  // namespace marivelle::app
