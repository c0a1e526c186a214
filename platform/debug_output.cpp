/*
 * Turns an environment variable into a stream pointer, where null means no diagnostics.
 */
#include "platform/debug_output.h"

#include <cstdlib>
#include <iostream>
#include <string_view>

namespace marivelle::platform {

std::ostream* debugOutput() {
  const char* value = std::getenv("MARIVELLE_DEBUG");
  // Null is tested first, because a string_view must not be built from it.
  return value != nullptr && std::string_view(value) == "1" ? &std::cerr : nullptr;
}

}  // namespace marivelle::platform
