// Writing the text form; reading it is in registry_text_parser.cpp.

#include <cstdio>
#include <utility>

#include "store/registry_text.h"

namespace marivelle::store {

using namespace platform;
namespace {

constexpr std::string_view kLongRoot = "HKEY_CURRENT_USER";
constexpr std::string_view kShortRoot = "HKCU";
// Hex lists wrap before this column, as .reg files do, so large values stay readable.
constexpr std::size_t kWrapColumn = 76;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Printable text that reads back byte for byte: well-formed UTF-8, no control characters.
bool isPlainText(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra;
    std::uint32_t code;
    if (c >= 0xc2 && c <= 0xdf) {
      extra = 1, code = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      extra = 2, code = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      extra = 3, code = c & 0x07;
    } else {
      return false;
    }
    if (extra >= s.size() - i) return false;  // cut short
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xc0) != 0x80) return false;
      code = (code << 6) | (t & 0x3f);
    }
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
    if ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) ||
        (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
      return false;
    i += extra + 1;
  }
  return true;
}

void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

void appendHexList(std::string& out, const std::vector<std::uint8_t>& data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::size_t lineStart = out.rfind('\n');
  lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i > 0) {
      out += ',';
      if (out.size() - lineStart + 3 > kWrapColumn) {
        out += "\\\n  ";
        lineStart = out.size() - 2;
      }
    }
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
}

// The text of a REG_SZ that can be written as sz:"..." or sz(N):"...": plain text, a zero
// byte, and nothing but zero bytes after it.
std::optional<std::string_view> plainString(const std::vector<std::uint8_t>& data) {
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  const std::size_t zero = bytes.find('\0');
  if (zero == std::string_view::npos) return std::nullopt;
  if (bytes.find_first_not_of('\0', zero) != std::string_view::npos) return std::nullopt;
  const std::string_view text = bytes.substr(0, zero);
  if (!isPlainText(text)) return std::nullopt;
  return text;
}

void appendValue(std::string& out, const RegValue& value) {
  if (value.name.empty())
    out += '@';
  else
    appendQuoted(out, value.name);
  out += '=';
  char number[32];
  const auto& data = value.data;
  if (value.type == kRegDword && data.size() == 4) {
    const std::uint32_t n = data[0] | (data[1] << 8) | (data[2] << 16) |
                            (std::uint32_t{data[3]} << 24);
    std::snprintf(number, sizeof number, "dword:%08x", n);
    out += number;
  } else if (value.type == kRegSz && plainString(data)) {
    const std::string_view text = *plainString(data);
    if (data.size() == text.size() + 1) {
      out += "sz:";
    } else {
      std::snprintf(number, sizeof number, "sz(%zu):", data.size());
      out += number;
    }
    appendQuoted(out, text);
  } else {
    if (value.type == kRegBinary) {
      out += "hex:";
    } else {
      std::snprintf(number, sizeof number, "hex(%x):", value.type);
      out += number;
    }
    appendHexList(out, data);
  }
  out += '\n';
}

// A path that the parser would read differently if written as it is (one that starts with
// the root's own name, or with '-') carries the root prefix.
std::string sectionPath(std::string_view path) {
  if (path.empty()) return std::string(kLongRoot);
  if (path.front() == '-' || stripUserRootPrefix(path).size() != path.size())
    return std::string(kLongRoot) + "\\" + std::string(path);
  return std::string(path);
}

}  // namespace

std::string_view stripUserRootPrefix(std::string_view path) {
  for (std::string_view root : {kLongRoot, kShortRoot}) {
    if (path.size() < root.size() || !equalsIgnoringCase(path.substr(0, root.size()), root))
      continue;
    if (path.size() == root.size()) return {};
    if (path[root.size()] == '\\') return path.substr(root.size() + 1);
  }
  return path;
}

std::string displayKeyPath(std::string_view path) {
  std::string shown(kLongRoot);
  if (!path.empty()) {
    shown += '\\';
    shown += path;
  }
  return shown;
}

std::string exportRegistryText(RegistryStore& store, std::string_view rootPath,
                               RegStatus* status) {
  RegStatus ignored = kRegOk;
  RegStatus& result = status ? *status : ignored;
  const std::optional<std::string> root = normalizeKeyPath(rootPath);
  if (!root) {
    result = kRegBadPathName;
    return {};
  }
  result = store.keyExists(*root);
  if (result != kRegOk) return {};

  std::string out(kRegistryTextHeader);
  out += "\n";
  // Depth first without recursion: paths are bounded, but the stack is cheaper to trust.
  std::vector<std::string> pending{*root};
  std::vector<RegValue> values;
  std::vector<std::string> subkeys;
  while (!pending.empty()) {
    const std::string path = std::move(pending.back());
    pending.pop_back();
    result = store.listValues(path, &values);
    if (result == kRegOk) result = store.listSubKeys(path, &subkeys);
    if (result != kRegOk) return {};
    // The root section says nothing unless the root holds values of its own.
    if (!path.empty() || !values.empty() || !root->empty()) {
      out += "\n[";
      out += sectionPath(path);
      out += "]\n";
      for (const RegValue& value : values) appendValue(out, value);
    }
    for (auto it = subkeys.rbegin(); it != subkeys.rend(); ++it)
      pending.push_back(path.empty() ? *it : path + "\\" + *it);
  }
  return out;
}

}  // namespace marivelle::store
