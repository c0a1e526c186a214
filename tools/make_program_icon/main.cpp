// make_program_icon: paints the program icon (a water drop) in the sizes a panel's tray, a
// window's title bar and a desktop entry ask for, writes each as a PNG file into a hicolor
// icon theme tree under the folder named on the command line (ready to be installed as it
// is), and beside it the C++ source that compiles the same files into the program. Run by
// the build (program_icon.cmake); the same source always paints the same bytes.
//
//   make_program_icon <output folder> <size>...
//     -> hicolor/<N>x<N>/apps/marivelle.png for every size N, program_icon_data.cpp

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "../make_builtin_pictures/source_embedding.h"
#include "png_encoder.h"
#include "water_drop.h"

namespace {

using marivelle::tools::EmbeddedFile;

constexpr int kLargestSize = 1024;
constexpr const char* kSpace = "marivelle::platform::program_icon_data";

// Written beside the target and renamed over it, so a build that stops half-way never
// leaves a file that looks finished.
bool writeFile(const std::filesystem::path& path, const void* data, std::size_t size) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  const std::filesystem::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out.flush()) return false;
  }
  std::filesystem::rename(partial, path, ec);
  return !ec;
}

// The table the program finds the sizes by: kSizes, kFiles, kFileSizes, kCount.
std::string tableSource(const std::vector<int>& sides, const std::vector<EmbeddedFile>& files) {
  std::string sizes, data, lengths;
  for (std::size_t i = 0; i < files.size(); ++i) {
    sizes += " " + std::to_string(sides[i]) + ",";
    data += " " + files[i].symbol + ",";
    lengths += " sizeof " + files[i].symbol + ",";
  }
  return "\nnamespace " + std::string(kSpace) +
         " {\n\n"
         "extern const int kSizes[];\n"
         "extern const std::uint8_t* const kFiles[];\n"
         "extern const std::size_t kFileSizes[];\n"
         "extern const std::size_t kCount;\n"
         "const int kSizes[] = {" +
         sizes + "};\nconst std::uint8_t* const kFiles[] = {" + data +
         "};\nconst std::size_t kFileSizes[] = {" + lengths +
         "};\nconst std::size_t kCount = " + std::to_string(files.size()) +
         ";\n\n}  // namespace " + kSpace + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_program_icon <output folder> <size>...\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (end == argv[i] || *end != '\0' || size < 1 || size > kLargestSize) {
      std::fprintf(stderr, "make_program_icon: %s is not a size from 1 to %d\n", argv[i],
                   kLargestSize);
      return 2;
    }
    if (std::find(sizes.begin(), sizes.end(), size) != sizes.end()) {
      std::fprintf(stderr, "make_program_icon: size %ld is named twice\n", size);
      return 2;
    }
    sizes.push_back(static_cast<int>(size));
  }

  std::vector<EmbeddedFile> embedded;
  for (const int size : sizes) {
    const auto png =
        marivelle::tools::encodeRgbaPng(marivelle::tools::paintWaterDrop(size), size, size);
    const std::string side = std::to_string(size);
    const std::filesystem::path file =
        folder / "hicolor" / (side + "x" + side) / "apps" / "marivelle.png";
    if (!png || !writeFile(file, png->data(), png->size())) {
      std::fprintf(stderr, "make_program_icon: cannot write %s\n", file.string().c_str());
      return 1;
    }
    embedded.push_back({"kIcon" + side + "Png", *png});
  }

  const std::string source =
      marivelle::tools::embeddingSource(kSpace, embedded, "make_program_icon") +
      tableSource(sizes, embedded);
  if (!writeFile(folder / "program_icon_data.cpp", source.data(), source.size())) {
    std::fprintf(stderr, "make_program_icon: cannot write the embedding source\n");
    return 1;
  }
  return 0;
}
