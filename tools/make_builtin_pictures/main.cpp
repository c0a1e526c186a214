// make_builtin_pictures: paints the two pictures the program shows when the chosen folder
// holds none, writes them as JPEG files into the folder named on the command line, and
// beside them the C++ source that compiles them into the program. Run by the build
// (pictures/decoding/library_formats.cmake); the same source always paints the same bytes.
//
//   make_builtin_pictures <output folder>
//     -> pool_floor.jpg (109), sunlit_pebbles.jpg (110), builtin_pictures_data.cpp

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "jpeg_writer.h"
#include "pool_floor.h"
#include "source_embedding.h"
#include "sunlit_pebbles.h"

namespace {

using marivelle::tools::Canvas;
using marivelle::tools::EmbeddedFile;

constexpr int kQuality = 90;

// Written beside the target and renamed over it, so a build that stops half-way never
// leaves a file that looks finished.
bool writeFile(const std::filesystem::path& path, const void* data, std::size_t size) {
  const std::filesystem::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(partial, path, ec);
  return !ec;
}

bool paint(const Canvas& canvas, const std::filesystem::path& file, const char* symbol,
           std::vector<EmbeddedFile>* embedded) {
  const auto jpeg = marivelle::tools::encodeBaselineJpeg(canvas.toRgbBytes(), canvas.width(),
                                                         canvas.height(), kQuality);
  if (!jpeg || !writeFile(file, jpeg->data(), jpeg->size())) {
    std::fprintf(stderr, "make_builtin_pictures: cannot write %s\n", file.string().c_str());
    return false;
  }
  embedded->push_back({symbol, *jpeg});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_builtin_pictures <output folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);

  std::vector<EmbeddedFile> embedded;
  if (!paint(marivelle::tools::paintPoolFloor(780, 520), folder / "pool_floor.jpg",
             "kPoolFloorJpeg", &embedded) ||
      !paint(marivelle::tools::paintSunlitPebbles(780, 585), folder / "sunlit_pebbles.jpg",
             "kSunlitPebblesJpeg", &embedded))
    return 1;

  const std::string source =
      marivelle::tools::embeddingSource("marivelle::pictures::builtin_data", embedded);
  if (!writeFile(folder / "builtin_pictures_data.cpp", source.data(), source.size())) {
    std::fprintf(stderr, "make_builtin_pictures: cannot write the embedding source\n");
    return 1;
  }
  return 0;
}
