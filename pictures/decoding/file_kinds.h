#pragma once
// What a file is, in words for the person who put it in the picture folder: the kind its
// name promises, and what its bytes hold when they are no picture the program decodes (so
// a notes.jpg that holds text is said to hold text, not to be a damaged Targa picture).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace marivelle::pictures {

// The extension of a file name or path, without its dot; empty when it has none.
std::string_view extensionOf(std::string_view name);

// "JPEG picture", "PNG picture", ... for the extensions the catalogue lists, in any case;
// "picture" for any other.
std::string kindOfExtension(std::string_view extension);

// What the bytes hold, as the end of a sentence: "it holds text", "it is a GIF picture,
// which is not shown", "it is empty"; nothing when they are none of the things it knows.
// Looks at no more than the first few hundred bytes.
std::optional<std::string> recogniseContent(std::span<const std::uint8_t> data);
// The same, with "its content is not a picture" for what it does not know.
std::string describeContent(std::span<const std::uint8_t> data);

}  // namespace marivelle::pictures
