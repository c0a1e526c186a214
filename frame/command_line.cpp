#include "frame/command_line.h"

#include <limits>

namespace marivelle::frame {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The decimal number that starts at the first digit at or after `from`; 0 without one.
platform::WindowHandle windowNumber(std::string_view text, std::size_t from) {
  std::size_t i = from;
  while (i < text.size() && !isDigit(text[i])) ++i;
  constexpr auto kMax = std::numeric_limits<platform::WindowHandle>::max();
  platform::WindowHandle value = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    const auto digit = static_cast<platform::WindowHandle>(text[i] - '0');
    if (value > (kMax - digit) / 10) return 0;  // no window has such a number
    value = value * 10 + digit;
  }
  return value;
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
  result.parentWindow = windowNumber(text, sw + 2);
  return result;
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
