/*
 * Assembles a one-bit greyscale PNG in memory: signature, header chunk, one chunk of compressed
 * zeros, end chunk. The number of raw bytes is worked out first from the size and interlacing,
 * then that many zeros go through deflate from one reused block, so the uncompressed picture never
 * exists in memory.
 */
#include "tests/pictures/loading/zero_png.h"

#include <zlib.h>

#include <cstdlib>
#include <string>

namespace marivelle::pictures::testing {
namespace {

void putWord(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Most significant byte first, as PNG stores its integers: 258 becomes 0, 0, 1, 2.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
  putWord(out, static_cast<std::uint32_t>(data.size()));
  // The checksum covers the type and the data but not the length, so its start is noted after the
  // length is written.
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putWord(out, static_cast<std::uint32_t>(
                   crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt))));
}

// The filtered image data: each row (of each pass) a filter byte and its packed pixels,
// all zero.
std::uint64_t rawBytes(int width, int height, bool interlaced) {
  const auto rows = [](std::uint64_t w, std::uint64_t h) {
    // A row of 10 one-bit pixels takes 1 + 17 / 8 = 3 bytes. A pass without columns or rows adds
    // nothing, not even filter bytes.
    return w && h ? h * (1 + (w + 7) / 8) : 0;
  };
  if (!interlaced) return rows(width, height);
  static constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::uint64_t total = 0;
  for (const auto& p : kPasses) {
    // Rounds up the pixels from the pass's offset on: width 10 with offset 4 and step 8 gives 13 /
    // 8 = 1. A width within the offset gives 0.
    const int w = width > p[0] ? (width - p[0] + p[2] - 1) / p[2] : 0;
    const int h = height > p[1] ? (height - p[1] + p[3] - 1) / p[3] : 0;
    total += rows(w, h);
  }
  return total;
}

}  // namespace

std::vector<std::uint8_t> blackPng(int width, int height, bool interlaced) {
  std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> header;
  putWord(header, static_cast<std::uint32_t>(width));
  putWord(header, static_cast<std::uint32_t>(height));
  // Bit depth 1, greyscale, the standard compression and filter methods, then the interlace flag.
  header.insert(header.end(), {1, 0, 0, 0, static_cast<std::uint8_t>(interlaced ? 1 : 0)});
  putChunk(file, "IHDR", header);

  z_stream z{};
  if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) std::abort();
  const std::vector<std::uint8_t> zeros(std::size_t{1} << 20, 0);
  std::vector<std::uint8_t> packed(std::size_t{1} << 16);
  std::vector<std::uint8_t> data;
  std::uint64_t left = rawBytes(width, height, interlaced);
  int status = Z_OK;
  do {
    const std::uint64_t now = left < zeros.size() ? left : zeros.size();
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(now);
    left -= now;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    // A full output buffer may mean more is waiting, so deflate runs again on the same input until
    // it leaves room.
    do {
      z.next_out = packed.data();
      z.avail_out = static_cast<uInt>(packed.size());
      status = deflate(&z, flush);
      data.insert(data.end(), packed.data(), packed.data() + (packed.size() - z.avail_out));
    } while (z.avail_out == 0);
  } while (status != Z_STREAM_END);
  deflateEnd(&z);
  putChunk(file, "IDAT", data);
  putChunk(file, "IEND", {});
  return file;
}

}  // namespace marivelle::pictures::testing
