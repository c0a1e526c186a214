#pragma once
// A deadline for the end of the process. Once the end has begun (a session's signal, a
// quit, the program's own work done) the process is gone within a bound, whatever holds it
// up: a display server that went away or hangs as the program ends, a toolkit thread that
// waits for it for ever. The deadline is a timer of the process; when it expires the
// process ends on the spot (_exit) with the code set for it, and says so on standard error
// when the orderly end had not got through. Whatever desktop mode had not given back by
// then stays in the option store's record, and the next start gives it back.

namespace marivelle::platform {

// From the request to end (Esc, a signal) to the end, however the display behaves.
inline constexpr int kOrderlyEndMilliseconds = 1800;
// From the end of the program's own work (the options stored, the desktop given back) to
// the end: what is left is the toolkit's own clean-up.
inline constexpr int kTeardownMilliseconds = 500;

// Makes the timer; once, early in main. False when it cannot be made: nothing is then ever
// held to a deadline. The process's exit() (the toolkit calls it when its connection
// breaks) is held to kTeardownMilliseconds from then on.
bool installEndDeadline();

// The process ends within `milliseconds` from now, or at the earlier deadline already set.
// Safe in a signal handler; nothing before installEndDeadline().
void armEndDeadline(int milliseconds);

// The program's own work is done, and it ends with `exitCode`: an end by the deadline from
// now on ends with that code and says nothing. Until then such an end says that the
// orderly end did not get through, and ends with 1. Safe in a signal handler.
void endWorkDone(int exitCode);

}  // namespace marivelle::platform
