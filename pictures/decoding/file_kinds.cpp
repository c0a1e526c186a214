/*
 * Puts a file into words from two independent sides: its name, through the extension, and its
 * leading bytes. The byte side tries emptiness, then a table of signatures, then a text test, and
 * the first match gives the phrase. Nothing here keeps state, and an unmatched input falls back to
 * a general wording or to no value.
 */
#include "pictures/decoding/file_kinds.h"

#include <algorithm>
#include <array>

namespace marivelle::pictures {
namespace {

using namespace std::string_view_literals;

// ASCII only and independent of the locale; other bytes pass through unchanged.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The size test comes first so that the comparison stays inside the data. Signature chars are cast
// to unsigned because 0x8B would be negative where char is signed.
bool startsWith(std::span<const std::uint8_t> data, std::string_view prefix, std::size_t at = 0) {
  return data.size() >= at + prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Printable ASCII, the usual white space, and whole UTF-8 sequences; nothing else.
bool looksLikeText(std::span<const std::uint8_t> data) {
  const std::size_t end = std::min<std::size_t>(data.size(), 512);
  for (std::size_t i = 0; i < end;) {
    const std::uint8_t c = data[i];
    if (c == '\t' || c == '\n' || c == '\r' || c == '\f' || (c >= 0x20 && c < 0x7F)) {
      ++i;
      continue;
    }
    // Continuation bytes that follow the lead byte: E2 82 AC gives 2, so i moves on by 3. Zero
    // marks control bytes, stray continuation bytes and invalid leads.
    const std::size_t more = c >= 0xC2 && c < 0xE0   ? 1
                             : c >= 0xE0 && c < 0xF0 ? 2
                             : c >= 0xF0 && c < 0xF5 ? 3
                                                     : 0;
    // Measured against the whole data, not end, so a character straddling byte 512 is still read
    // in full.
    if (more == 0 || i + more >= data.size()) return false;
    for (std::size_t k = 1; k <= more; ++k)
      if ((data[i + k] & 0xC0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

// The signatures are sv literals so that their length counts an embedded NUL.
struct KnownContent {
  std::string_view signature;
  std::size_t at;
  std::string_view what;
};

// Files found beside pictures that are pictures of kinds not shown, or no pictures at all.
constexpr std::array<KnownContent, 7> kKnown = {{
    {"GIF87a"sv, 0, "it is a GIF picture, which is not shown"},
    {"GIF89a"sv, 0, "it is a GIF picture, which is not shown"},
    {"II*\0"sv, 0, "it is a TIFF picture, which is not shown"},
    {"MM\0*"sv, 0, "it is a TIFF picture, which is not shown"},
    {"%PDF"sv, 0, "it is a PDF document"},
    {"PK\3\4"sv, 0, "it is a ZIP archive"},
    {"\x1F\x8B"sv, 0, "it is a compressed (gzip) file"},
}};

}  // namespace

std::string_view extensionOf(std::string_view name) {
  // The directory part goes first, or "a.b/c" would yield "b/c".
  const std::size_t slash = name.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : base.substr(dot + 1);
}

std::string kindOfExtension(std::string_view extension) {
  std::string e(extension);
  std::transform(e.begin(), e.end(), e.begin(), lower);
  if (e == "jpg" || e == "jpeg") return "JPEG picture";
  if (e == "png") return "PNG picture";
  if (e == "bmp" || e == "dib") return "Windows bitmap";
  if (e == "tga") return "Targa picture";
  if (e == "dds") return "DDS surface";
  if (e == "webp") return "WebP picture";
  if (e == "heic" || e == "heif") return "HEIF picture";
  if (e == "avif") return "AVIF picture";
  return "picture";
}

std::optional<std::string> recogniseContent(std::span<const std::uint8_t> data) {
  // Must precede the text test, which accepts empty data.
  if (data.empty()) return "it is empty";
  for (const KnownContent& k : kKnown)
    if (startsWith(data, k.signature, k.at)) return std::string(k.what);
  // Comes after the signatures, since "GIF89a" and "%PDF" are printable themselves.
  if (looksLikeText(data)) return "it holds text";
  return std::nullopt;
}

std::string describeContent(std::span<const std::uint8_t> data) {
  return recogniseContent(data).value_or("its content is not a picture");
}

}  // namespace marivelle::pictures
