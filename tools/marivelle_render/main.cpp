// marivelle-render: the program's window mode without a display, for comparing builds,
// for tests, and for making videos of one's pictures.

#include <iostream>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "tools/marivelle_render/render_options.h"
#include "tools/marivelle_render/render_run.h"

int main(int argc, char** argv) {
  using namespace marivelle::render;
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  std::string error;
  bool help = false;
  const std::optional<RenderOptions> options = parseRenderOptions(args, &error, &help);
  if (help) {
    std::cout << renderUsage();
    return 0;
  }
  if (!options) {
    std::cerr << "marivelle-render: " << error << "\n\n" << renderUsage();
    return 2;
  }
  return renderFrames(*options, std::cerr, marivelle::platform::debugOutput());
}
