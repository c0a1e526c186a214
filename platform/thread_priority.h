#pragma once
// Thread priorities, best effort: an unprivileged process may lower its threads but not
// raise them, and nothing in the program depends on either.

namespace marivelle::platform {

// The calling thread runs only when nothing else wants the processor.
void lowerCurrentThreadToIdle();

}  // namespace marivelle::platform
