#pragma once
// The command line of marivelle-reg, in the manner of `reg`: a verb, a key or file, then
// options written with '/' or '-' in any case.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace marivelle::tools {

enum class Verb { Help, Query, Add, Delete, Export, Import };

struct Command {
  Verb verb = Verb::Help;
  std::string key;                       // canonical, the HKCU prefix dropped
  std::optional<std::string> valueName;  // /v NAME, or "" for /ve
  platform::RegType type = platform::kRegSz;
  std::vector<std::uint8_t> data;        // /d in stored form
  bool force = false;                    // /f
  std::string file;                      // export and import; "-" is stdout or stdin
};

struct ParsedCommandLine {
  std::optional<Command> command;
  std::string error;  // why the arguments were refused, when command is empty
};

ParsedCommandLine parseCommandLine(const std::vector<std::string_view>& args);

extern const char* const kUsage;

}  // namespace marivelle::tools
