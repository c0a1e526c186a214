/*
 * Builds the text of one C++ source file in memory, with a byte array and its size for each input
 * file in the order given; writing it out is left to the caller.
 */
#include "source_embedding.h"

#include <cstdio>

namespace marivelle::tools {

std::string embeddingSource(const std::string& space, const std::vector<EmbeddedFile>& files,
                            const std::string& writer) {
  std::string text =
      "// Written by " + writer +
      " at build time; changes belong in its painting code.\n"
      "#include <cstddef>\n"
      "#include <cstdint>\n\n"
      "namespace " +
      space + " {\n";
  for (const EmbeddedFile& file : files) {
    // A const at namespace scope is local to its source file unless declared extern first, so
    // without these declarations other files could not link to the array or its size.
    text += "\nextern const std::uint8_t " + file.symbol + "[];\n";
    text += "extern const std::size_t " + file.symbol + "Size;\n";
    text += "const std::uint8_t " + file.symbol + "[] = {";
    for (std::size_t i = 0; i < file.bytes.size(); ++i) {
      char number[16];
      std::snprintf(number, sizeof number, "%s0x%02x,", i % 16 == 0 ? "\n    " : " ",
                    file.bytes[i]);
      text += number;
    }
    text += "\n};\n";
    text += "const std::size_t " + file.symbol + "Size = sizeof " + file.symbol + ";\n";
  }
  text += "\n}  // namespace " + space + "\n";
  return text;
}

}  // namespace marivelle::tools
