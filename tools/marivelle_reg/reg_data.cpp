/*
 * Converts between the text a user types or reads and the bytes the registry stores. One pair of
 * functions serves the command line parser, turning a type name and a data text into a type number
 * and bytes; the other pair serves the output of query. Only three types can be typed in, but a
 * store may hold others, so the output side takes any type number and falls back to hex digits.
 */
#include "tools/marivelle_reg/reg_data.h"

#include <charconv>
#include <cstdio>

namespace marivelle::tools {
namespace {

using platform::kMaxValueSize;

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool parseDword(std::string_view text, std::uint32_t* out) {
  int base = 10;
  // "0x1F" loses its prefix and is read as 31, because from_chars does not accept a prefix itself.
  // A bare "0x" is too short for this branch and fails below as a decimal number with a letter
  // left over.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out, base);
  // Both tests are needed: ec catches 4294967296, which does not fit, while the end position
  // catches "12a", where from_chars stops after 12 without an error.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<platform::RegType> parseTypeName(std::string_view name) {
  const std::string u = upper(name);
  if (u == "REG_SZ") return platform::kRegSz;
  if (u == "REG_BINARY") return platform::kRegBinary;
  if (u == "REG_DWORD") return platform::kRegDword;
  return std::nullopt;
}

std::string typeName(platform::RegType type) {
  // The position in the table is the type number, so the order must not change.
  static constexpr const char* kNames[] = {
      "REG_NONE",          "REG_SZ",        "REG_EXPAND_SZ",
      "REG_BINARY",        "REG_DWORD",     "REG_DWORD_BIG_ENDIAN",
      "REG_LINK",          "REG_MULTI_SZ",  "REG_RESOURCE_LIST",
      "REG_FULL_RESOURCE_DESCRIPTOR", "REG_RESOURCE_REQUIREMENTS_LIST", "REG_QWORD"};
  if (type < std::size(kNames)) return kNames[type];
  return "REG_UNKNOWN(" + std::to_string(type) + ")";
}

bool encodeData(platform::RegType type, std::string_view text, std::vector<std::uint8_t>* out,
                std::string* error) {
  // On failure the contents of out are not to be used: a bad digit late in the text leaves the
  // bytes before it in place.
  out->clear();
  if (type == platform::kRegDword) {
    std::uint32_t n = 0;
    if (!parseDword(text, &n)) {
      *error = "REG_DWORD data must be a number from 0 to 4294967295 (decimal, or 0x and hex)";
      return false;
    }
    *out = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
    return true;
  }
  if (type == platform::kRegBinary) {
    // Two digits make one byte, so an odd length is refused here; this also keeps text[i + 1]
    // below within the text.
    if (text.size() % 2 != 0 || text.size() / 2 > kMaxValueSize) {
      *error = "REG_BINARY data must be pairs of hex digits, such as 0a000000, at most " +
               std::to_string(kMaxValueSize) + " bytes";
      return false;
    }
    for (std::size_t i = 0; i < text.size(); i += 2) {
      const int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
      if (hi < 0 || lo < 0) {
        *error = "REG_BINARY data must be hex digits, such as 0a000000";
        return false;
      }
      out->push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
  }
  // The extra 1 is the closing zero byte, which is stored with the text and counts towards the
  // limit.
  if (text.size() + 1 > kMaxValueSize) {
    *error = "REG_SZ data must be shorter than " + std::to_string(kMaxValueSize) + " bytes";
    return false;
  }
  out->assign(text.begin(), text.end());
  out->push_back(0);
  return true;
}

std::string formatData(const platform::RegValue& value) {
  const auto& data = value.data;
  char buffer[16];
  // A REG_DWORD of another length is not read as a number but shown as hex digits at the end.
  if (value.type == platform::kRegDword && data.size() == 4) {
    // Lowest byte first, the reverse of encodeData: 02 01 00 00 is 2 + 256 = 258. The top byte is
    // widened before its shift, as a value from 128 up would not fit a signed int.
    const std::uint32_t n = data[0] | (data[1] << 8) | (data[2] << 16) |
                            (std::uint32_t{data[3]} << 24);
    return std::to_string(n);
  }
  std::string shown;
  if (value.type == platform::kRegSz) {
    for (std::uint8_t c : data) {
      if (c == 0) break;
      // Control characters are written out, a line feed as \x0A, so that a value stays on its
      // line. Bytes from 0x80 up pass through, which keeps UTF-8 text readable.
      if (c < 0x20 || c == 0x7f) {
        std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
        shown += buffer;
      } else {
        shown += static_cast<char>(c);
      }
    }
    return shown;
  }
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (std::uint8_t c : data) {
    shown += kDigits[c >> 4];
    shown += kDigits[c & 15];
  }
  return shown;
}

}  // namespace marivelle::tools
