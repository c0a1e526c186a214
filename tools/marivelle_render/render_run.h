#pragma once
// One headless run: the application in its window mode on the in-memory services, driven
// by a fixed time step, its frames written as PNG files.

#include <cstdint>
#include <ostream>

#include "tools/marivelle_render/render_options.h"

namespace marivelle::render {

// The counter counts of one step such that the frame clock, which divides counts by the
// counter's frequency and keeps the result as a float, reads exactly the float of `step`
// (the nearest count when no count gives it).
std::int64_t countsForStep(double step, std::int64_t countsPerSecond);

// 0 when every frame asked for was written; 1 with a message on `err` otherwise. The
// program's diagnostics go to `diagnostics` when there is one.
int renderFrames(const RenderOptions& options, std::ostream& err, std::ostream* diagnostics = nullptr);

}  // namespace marivelle::render
