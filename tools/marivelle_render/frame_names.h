#pragma once
// File names for numbered frames: a pattern with exactly one printf-style decimal field
// ("%d", "%5d" or "%05d") and no other "%".

#include <optional>
#include <string>
#include <string_view>

namespace marivelle::render {

class FrameNames {
 public:
  // Nothing when `pattern` is not such a pattern.
  static std::optional<FrameNames> parse(std::string_view pattern);
  // Whether the text holds a "%" at all (and so means to be a pattern).
  static bool looksLikePattern(std::string_view text);

  std::string name(int frame) const;

 private:
  std::string prefix_, suffix_;
  int width_ = 0;
  bool zeroPad_ = false;
};

}  // namespace marivelle::render
