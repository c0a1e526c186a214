#pragma once
// The C++ source that puts files into the program as byte arrays.

#include <cstdint>
#include <string>
#include <vector>

namespace marivelle::tools {

struct EmbeddedFile {
  std::string symbol;  // a C++ identifier; SYMBOL and SYMBOLSize are defined
  std::vector<std::uint8_t> bytes;
};

// One source file defining every file's array and size in namespace space; its first line
// names the tool that wrote it.
std::string embeddingSource(const std::string& space, const std::vector<EmbeddedFile>& files,
                            const std::string& writer = "make_builtin_pictures");

}  // namespace marivelle::tools
