// Reading the text form. The text comes from files people edit, or from anywhere: every
// length is checked before it is used, and a fault ends the parse with its line number.

#include <algorithm>
#include <charconv>

#include "store/registry_messages.h"
#include "store/registry_text.h"

namespace marivelle::store {

using namespace platform;
namespace {

constexpr std::string_view kBom = "\xef\xbb\xbf";

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes `word` off the front of s, ignoring ASCII case.
bool consumeWord(std::string_view& s, std::string_view word) {
  if (s.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  s.remove_prefix(word.size());
  return true;
}

void skipBlanks(std::string_view& s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
}

// Why a section's path cannot name a key, for the message.
std::string keyPathProblem(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  if (path.size() > kMaxKeyPathLength)
    return "key path is longer than " + std::to_string(kMaxKeyPathLength) + " bytes";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t cut = path.find('\\', start);
    if (cut == std::string_view::npos) cut = path.size();
    const std::string_view name = path.substr(start, cut - start);
    if (name.empty()) return "key path has an empty key name (two backslashes in a row)";
    if (name.size() > kMaxKeyNameLength)
      return "key name is longer than " + std::to_string(kMaxKeyNameLength) + " bytes";
    for (unsigned char c : name)
      if (isControl(c)) return "key name holds a control character";
    start = cut + 1;
  }
  return "invalid key path";
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  RegTextParseResult run() {
    RegTextParseResult result;
    if (parseAll(result.entries)) return result;
    result.entries.clear();
    result.error = RegTextError{line_, std::move(message_)};
    return result;
  }

 private:
  bool fail(std::string message) {
    message_ = std::move(message);
    return false;
  }

  // The next physical line without its end (LF or CRLF); false at the end of the text, on
  // an over-long line and on a line holding a carriage return of its own (then message_ is
  // set).
  bool nextLine(std::string_view* line) {
    if (pos_ >= text_.size()) return false;
    ++line_;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view l = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    // No text of the format holds a bare carriage return, so one here is a line end of an
    // editor that ends lines with CR alone; read on, the whole file would be one line.
    if (l.find('\r') != std::string_view::npos) {
      lineFault_ = true;
      return fail("lines end with CR only; save the file with LF or CR LF line endings");
    }
    if (l.size() > kMaxRegistryTextLineLength) {
      lineFault_ = true;
      return fail("line is longer than " + std::to_string(kMaxRegistryTextLineLength) +
                  " bytes");
    }
    *line = l;
    return true;
  }

  bool parseAll(std::vector<RegTextEntry>& entries) {
    std::string_view line;
    if (!nextLine(&line)) {
      if (lineFault_) return false;
      line_ = 1;
      return fail("empty text; the first line must be \"" + std::string(kRegistryTextHeader) +
                  "\"");
    }
    if (line.substr(0, kBom.size()) == kBom) line.remove_prefix(kBom.size());
    line = trim(line);
    if (line != kRegistryTextHeader) {
      if (line.substr(0, kRegistryTextHeader.size() - 1) ==
          kRegistryTextHeader.substr(0, kRegistryTextHeader.size() - 1))
        return fail("unsupported format version; this program reads \"" +
                    std::string(kRegistryTextHeader) + "\"");
      return fail("not a registry text: the first line must be \"" +
                  std::string(kRegistryTextHeader) + "\"");
    }
    while (nextLine(&line)) {
      line = trim(line);
      if (line.empty() || line.front() == ';' || line.front() == '#') continue;
      bool ok;
      if (line.front() == '[')
        ok = parseSection(line, entries);
      else if (line.front() == '"' || line.front() == '@')
        ok = parseValue(line, entries);
      else
        ok = fail("expected a [key] section, a \"name\"=value line or a comment");
      if (!ok) return false;
    }
    return !lineFault_;
  }

  bool parseSection(std::string_view line, std::vector<RegTextEntry>& entries) {
    if (line.back() != ']') return fail("a section must end with ']'");
    std::string_view inner = line.substr(1, line.size() - 2);
    RegTextEntry entry;
    entry.line = line_;
    entry.kind = RegTextEntry::Kind::Key;
    if (!inner.empty() && inner.front() == '-') {
      entry.kind = RegTextEntry::Kind::DeleteKey;
      inner.remove_prefix(1);
    }
    inner = stripUserRootPrefix(inner);
    std::optional<std::string> path = normalizeKeyPath(inner);
    if (!path) return fail(keyPathProblem(inner));
    if (entry.kind == RegTextEntry::Kind::DeleteKey && path->empty())
      return fail("the root key cannot be deleted");
    entry.path = std::move(*path);
    if (entry.kind == RegTextEntry::Kind::Key)
      section_ = entry.path;
    else
      section_.reset();
    entries.push_back(std::move(entry));
    return true;
  }

  // Reads "..." off the front of s with the escapes \\ and \".
  bool parseQuoted(std::string_view& s, std::string* out) {
    s.remove_prefix(1);  // the opening quote
    out->clear();
    while (true) {
      if (s.empty()) return fail("missing closing quote");
      const char c = s.front();
      s.remove_prefix(1);
      if (c == '"') return true;
      if (isControl(static_cast<unsigned char>(c)))
        return fail("quoted text holds a control character; write such bytes as hex(1)");
      if (c == '\\') {
        if (s.empty() || (s.front() != '\\' && s.front() != '"'))
          return fail("unknown escape in quoted text; only \\\\ and \\\" are allowed");
        out->push_back(s.front());
        s.remove_prefix(1);
        continue;
      }
      out->push_back(c);
    }
  }

  // Hexadecimal number of 1 to 8 digits.
  bool parseHexNumber(std::string_view& s, std::uint32_t* out, const char* what) {
    std::size_t n = 0;
    std::uint32_t value = 0;
    while (n < s.size() && hexDigit(s[n]) >= 0) {
      if (++n > 8) return fail(std::string(what) + " has more than 8 hex digits");
      value = (value << 4) | static_cast<std::uint32_t>(hexDigit(s[n - 1]));
    }
    if (n == 0) return fail(std::string(what) + " needs hex digits");
    s.remove_prefix(n);
    *out = value;
    return true;
  }

  // Comma-separated byte pairs; a line ending in '\' goes on on the next line.
  bool parseHexList(std::string_view s, std::vector<std::uint8_t>* out) {
    out->clear();
    bool wantByte = false;  // after a comma a byte must follow
    while (true) {
      skipBlanks(s);
      if (s == "\\") {
        std::string_view next;
        if (!nextLine(&next)) {
          if (lineFault_) return false;
          return fail("the value goes on past the end of the text");
        }
        s = next;
        continue;
      }
      if (s.empty()) {
        if (wantByte) return fail("expected two hex digits after ','");
        return true;
      }
      if (s.size() < 2 || hexDigit(s[0]) < 0 || hexDigit(s[1]) < 0)
        return fail("expected two hex digits");
      if (out->size() >= kMaxValueSize)
        return fail("value is larger than " + std::to_string(kMaxValueSize) + " bytes");
      out->push_back(static_cast<std::uint8_t>(hexDigit(s[0]) * 16 + hexDigit(s[1])));
      s.remove_prefix(2);
      skipBlanks(s);
      wantByte = false;
      if (s.empty()) return true;
      if (s.front() != ',') return fail("expected ',' between bytes");
      s.remove_prefix(1);
      wantByte = true;
    }
  }

  bool parseString(std::string_view s, std::size_t size, std::vector<std::uint8_t>* out) {
    std::string text;
    if (s.empty() || s.front() != '"') return fail("expected quoted text");
    if (!parseQuoted(s, &text)) return false;
    if (!trim(s).empty()) return fail("unexpected text after the closing quote");
    if (text.size() + 1 > kMaxValueSize)
      return fail("value is larger than " + std::to_string(kMaxValueSize) + " bytes");
    if (size == 0) size = text.size() + 1;
    if (size < text.size() + 1)
      return fail("sz(" + std::to_string(size) + ") has no room for the text and its zero byte");
    out->assign(size, 0);
    std::copy(text.begin(), text.end(), out->begin());
    return true;
  }

  bool parseValue(std::string_view line, std::vector<RegTextEntry>& entries) {
    if (!section_) return fail("a value line must follow a [key] section");
    RegTextEntry entry;
    entry.line = line_;
    entry.path = *section_;
    entry.kind = RegTextEntry::Kind::Value;
    std::string_view s = line;
    if (s.front() == '@') {
      s.remove_prefix(1);
    } else {
      if (!parseQuoted(s, &entry.value.name)) return false;
      if (entry.value.name.size() > kMaxValueNameLength)
        return fail("value name is longer than " + std::to_string(kMaxValueNameLength) +
                    " bytes");
      if (!isValidValueName(entry.value.name))
        return fail("value name holds a control character");
    }
    skipBlanks(s);
    if (s.empty() || s.front() != '=') return fail("expected '=' after the value name");
    s.remove_prefix(1);
    skipBlanks(s);
    RegValue& value = entry.value;
    if (s == "-") {
      entry.kind = RegTextEntry::Kind::DeleteValue;
    } else if (!s.empty() && s.front() == '"') {
      value.type = kRegSz;
      if (!parseString(s, 0, &value.data)) return false;
    } else if (consumeWord(s, "hex")) {
      value.type = kRegBinary;
      if (!s.empty() && s.front() == '(') {
        s.remove_prefix(1);
        if (!parseHexNumber(s, &value.type, "the type in hex(...)")) return false;
        if (s.empty() || s.front() != ')') return fail("expected ')' after the type");
        s.remove_prefix(1);
      }
      if (s.empty() || s.front() != ':') return fail("expected ':' after hex");
      s.remove_prefix(1);
      if (!parseHexList(s, &value.data)) return false;
    } else if (consumeWord(s, "dword:")) {
      std::uint32_t n = 0;
      if (!parseHexNumber(s, &n, "a dword")) return false;
      if (!trim(s).empty()) return fail("unexpected text after the dword");
      value.type = kRegDword;
      value.data = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                    static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
    } else if (consumeWord(s, "sz")) {
      std::size_t size = 0;
      if (!s.empty() && s.front() == '(') {
        const std::size_t close = s.find(')');
        const std::string_view digits = s.substr(1, close == s.npos ? 0 : close - 1);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
        if (close == s.npos || digits.empty() || ec != std::errc() ||
            end != digits.data() + digits.size())
          return fail("expected a decimal size in sz(...)");
        if (size == 0 || size > kMaxValueSize)
          return fail("the size in sz(...) must be 1 to " + std::to_string(kMaxValueSize));
        s.remove_prefix(close + 1);
      }
      if (s.empty() || s.front() != ':') return fail("expected ':' after sz");
      s.remove_prefix(1);
      value.type = kRegSz;
      if (!parseString(s, size, &value.data)) return false;
    } else {
      return fail("unknown value form; expected hex:, hex(T):, dword:, sz:, \"text\" or -");
    }
    entries.push_back(std::move(entry));
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 0;
  bool lineFault_ = false;  // nextLine refused a line
  std::string message_;
  std::optional<std::string> section_;  // the open key; none before the first section
};

}  // namespace

RegTextParseResult parseRegistryText(std::string_view text) { return Parser(text).run(); }

RegStatus importRegistryText(RegistryStore& store, std::string_view text, std::string* error) {
  const RegTextParseResult parsed = parseRegistryText(text);
  if (!parsed.ok()) {
    if (error) *error = "line " + std::to_string(parsed.error->line) + ": " + parsed.error->message;
    return kRegInvalidParameter;
  }
  for (const RegTextEntry& entry : parsed.entries) {
    RegStatus status = kRegOk;
    switch (entry.kind) {
      case RegTextEntry::Kind::Key:
        status = store.createKey(entry.path);
        break;
      case RegTextEntry::Kind::DeleteKey:
        status = store.deleteKey(entry.path);
        if (status == kRegFileNotFound) status = kRegOk;
        break;
      case RegTextEntry::Kind::Value:
        status = store.setValue(entry.path, entry.value.name, entry.value.type,
                                entry.value.data);
        break;
      case RegTextEntry::Kind::DeleteValue:
        status = store.deleteValue(entry.path, entry.value.name);
        if (status == kRegFileNotFound) status = kRegOk;
        break;
    }
    if (status != kRegOk) {
      if (error)
        *error = "line " + std::to_string(entry.line) + ": " + regStatusText(status);
      return status;
    }
  }
  return kRegOk;
}

}  // namespace marivelle::store
