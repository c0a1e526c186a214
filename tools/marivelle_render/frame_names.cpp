/*
 * Cuts a pattern at its one decimal field into prefix, width, zero flag and suffix, and later sets
 * a frame number between the two texts. The number is formatted here by hand, so the pattern is
 * not handed to printf as a format.
 */
#include "tools/marivelle_render/frame_names.h"

namespace marivelle::render {

bool FrameNames::looksLikePattern(std::string_view text) {
  return text.find('%') != std::string_view::npos;
}

std::optional<FrameNames> FrameNames::parse(std::string_view pattern) {
  const std::size_t percent = pattern.find('%');
  if (percent == std::string_view::npos) return std::nullopt;
  FrameNames names;
  names.prefix_ = std::string(pattern.substr(0, percent));
  std::size_t i = percent + 1;
  // The zero has to be taken before the width digits: "%05d" gives zero padding and width 5, while
  // "%d" leaves width 0, which pads nothing.
  if (i < pattern.size() && pattern[i] == '0') {
    names.zeroPad_ = true;
    ++i;
  }
  int digits = 0;
  for (; i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9'; ++i) {
    if (++digits > 2) return std::nullopt;  // wider than 99 is no file name anyone wants
    names.width_ = names.width_ * 10 + (pattern[i] - '0');
  }
  if (i >= pattern.size() || pattern[i] != 'd') return std::nullopt;
  names.suffix_ = std::string(pattern.substr(i + 1));
  if (names.suffix_.find('%') != std::string::npos) return std::nullopt;
  return names;
}

std::string FrameNames::name(int frame) const {
  std::string number = std::to_string(frame);
  const bool negative = !number.empty() && number[0] == '-';
  if (static_cast<int>(number.size()) < width_) {
    const std::size_t pad = static_cast<std::size_t>(width_) - number.size();
    if (zeroPad_) {
      // Zeros go after a minus sign: -7 at width 5 becomes "-0007", not "000-7".
      number.insert(negative ? 1 : 0, pad, '0');
    } else {
      number.insert(0, pad, ' ');
    }
  }
  return prefix_ + number + suffix_;
}

}  // namespace marivelle::render
