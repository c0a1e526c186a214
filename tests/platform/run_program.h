#pragma once
// Runs a program to completion with some environment variables replaced, feeding it text on
// standard input and collecting its output and exit status.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace marivelle::platform::testing {

struct ProgramResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// env: variables to set (a value of nullopt removes the variable). inChild, when given, runs
// in the child just before the program starts, its standard streams already in place; when
// it returns false the child ends with exit status 125 instead.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::optional<std::string>>& env = {},
                         const std::string& input = {}, const std::function<bool()>& inChild = {});

// Bytes of a whole file; empty when it cannot be read.
std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);

}  // namespace marivelle::platform::testing
