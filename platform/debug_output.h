#pragma once
// MARIVELLE_DEBUG=1 asks the programs for diagnostics on standard error. The variable is
// read here and nowhere else; whatever prints diagnostics is handed the stream.

#include <iosfwd>

namespace marivelle::platform {

// Standard error when MARIVELLE_DEBUG is exactly "1", else null.
std::ostream* debugOutput();

}  // namespace marivelle::platform
