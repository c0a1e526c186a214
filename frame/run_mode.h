#pragma once
// How the process was asked to run, chosen by its command line as a screen saver is.

namespace marivelle::frame {

enum class RunMode {
  Configure,       // no switch, or "c": the options
  Preview,         // "p <window>": drawn inside another program's window
  Test,            // "t", "s" or any other letter: the program's own full-screen window
  ChangePassword,  // "a"
};

// Window mode: the program's own full-screen window, in which desktop mode runs too (with
// that window hidden). The run mode keeps the name the design gave it, Test.
constexpr bool isWindowMode(RunMode mode) {
  return mode == RunMode::Test;
}

}  // namespace marivelle::frame
