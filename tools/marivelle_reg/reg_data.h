#pragma once
// Value data as the command line writes it and as query shows it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace marivelle::tools {

// "REG_SZ", "REG_BINARY" or "REG_DWORD" in any case; nothing for other names.
std::optional<platform::RegType> parseTypeName(std::string_view name);
// The usual name of a type number ("REG_MULTI_SZ"), or "REG_UNKNOWN(n)".
std::string typeName(platform::RegType type);

// /d DATA in stored form: REG_SZ the text and a zero byte, REG_BINARY pairs of hex digits,
// REG_DWORD a decimal number or 0x and hex digits, stored as 4 bytes little-endian. False
// with *error set when the text does not fit the type.
bool encodeData(platform::RegType type, std::string_view text, std::vector<std::uint8_t>* out,
                std::string* error);

// One value's data for a person: the number of a 4-byte REG_DWORD, the text of a REG_SZ up
// to its zero byte (control characters shown as \xHH), hex digits for everything else.
std::string formatData(const platform::RegValue& value);

}  // namespace marivelle::tools
