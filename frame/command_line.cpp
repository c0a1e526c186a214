/*
 * Turns a saver's command line into a run mode and a parent window handle. ParseCommandLine skips
 * the program name, reads the switch letter and lets windowNumber search the rest for digits,
 * while parseWindowId wants the whole text to be one number. Both rest on numberAt, which reports
 * overflow and where it stopped and leaves the verdict to them. joinCommandLine produces the text
 * ParseCommandLine reads.
 */
#include "frame/command_line.h"

#include <limits>

namespace marivelle::frame {
namespace {

// X resource ids use the low 29 bits.
constexpr platform::WindowHandle kMaxWindowId = 0x1FFFFFFF;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The value of a hexadecimal digit, or -1.
int hexDigit(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A digit must follow the "x": "0x" alone is read as decimal 0 ending before the "x", which
// parseWindowId then refuses.
bool hexPrefixAt(std::string_view text, std::size_t i) {
  return i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
         hexDigit(text[i + 2]) >= 0;
}

struct Number {
  platform::WindowHandle value = 0;
  bool overflowed = false;
  std::size_t end = 0;  // just after its last digit
};

// The number whose first digit (or "0x" prefix) is at `i`.
Number numberAt(std::string_view text, std::size_t i) {
  constexpr auto kMax = std::numeric_limits<platform::WindowHandle>::max();
  const bool hex = hexPrefixAt(text, i);
  const platform::WindowHandle base = hex ? 16 : 10;
  if (hex) i += 2;
  Number n;
  for (; i < text.size(); ++i) {
    const int d = hex ? hexDigit(text[i]) : (isDigit(text[i]) ? text[i] - '0' : -1);
    if (d < 0) break;
    const auto digit = static_cast<platform::WindowHandle>(d);
    // Tested before multiplying, so the value cannot wrap. After an overflow the scan goes on, so
    // that `end` still lies past the last digit.
    if (n.value > (kMax - digit) / base) n.overflowed = true;
    if (!n.overflowed) n.value = n.value * base + digit;
  }
  n.end = i;
  return n;
}

// The number that starts at the first digit at or after `from`; 0 without one.
platform::WindowHandle windowNumber(std::string_view text, std::size_t from) {
  std::size_t i = from;
  while (i < text.size() && !isDigit(text[i])) ++i;
  const Number n = numberAt(text, i);
  return n.overflowed ? 0 : n.value;  // no window has such a number
}

}  // namespace

CommandLine ParseCommandLine(std::string_view text) {
  CommandLine result;
  std::size_t i = 0;
  if (!text.empty() && text[0] == '"') {
    const std::size_t close = text.find('"', 1);
    i = close == std::string_view::npos ? text.size() : close + 1;
  } else {
    const std::size_t blank = text.find(' ');
    i = blank == std::string_view::npos ? text.size() : blank + 1;
  }
  // Starting after the program name keeps a path's slashes from being taken for the switch:
  // "/usr/bin/saver /p 42" gives Preview and window 42. An unclosed quote leaves nothing to
  // search, hence Configure.
  const std::size_t sw = text.find_first_of("/-", i);
  if (sw == std::string_view::npos) return result;  // Configure

  const char letter = sw + 1 < text.size() ? text[sw + 1] : '\0';
  switch (letter) {
    case 'a':
    case 'A':
      result.runMode = RunMode::ChangePassword;
      break;
    case 'c':
    case 'C':
      result.runMode = RunMode::Configure;
      break;
    case 'p':
    case 'P':
      result.runMode = RunMode::Preview;
      break;
    default:
      result.runMode = RunMode::Test;
      return result;
  }
  // A letter was found, so sw + 2 is at most the text's length. Anything before the first digit is
  // skipped: "/p:0x2a" gives 42.
  result.parentWindow = windowNumber(text, sw + 2);
  return result;
}

std::optional<platform::WindowHandle> parseWindowId(std::string_view text) {
  if (text.empty() || !isDigit(text[0])) return std::nullopt;
  const Number n = numberAt(text, 0);
  if (n.end != text.size() || n.overflowed || n.value == 0 || n.value > kMaxWindowId)
    return std::nullopt;
  return n.value;
}

std::string joinCommandLine(int argc, const char* const* argv) {
  std::string text;
  if (argc < 1 || argv == nullptr) return text;
  const std::string_view program = argv[0] ? argv[0] : "";
  if (program.find(' ') != std::string_view::npos) {
    text += '"';
    text += program;
    text += '"';
  } else {
    text += program;
  }
  for (int i = 1; i < argc; ++i) {
    text += ' ';
    if (argv[i]) text += argv[i];
  }
  return text;
}

}  // namespace marivelle::frame
