#pragma once
// The order file managers show names in: letters without regard to case, and each run of
// digits by the number it spells, so "2.png" comes before "10.png" and "IMG_9" before
// "img_10". Bytes outside ASCII compare as they are.

#include <string_view>

namespace marivelle::pictures {

// Negative, zero or positive as `a` sorts before, with or after `b`. Zero only for equal
// names: names that differ only in case or in the zeros before a number are still put in
// one order (fewer leading zeros first, then byte by byte), so a sort always gives the same
// list.
int naturalCompare(std::string_view a, std::string_view b);

inline bool naturalLess(std::string_view a, std::string_view b) {
  return naturalCompare(a, b) < 0;
}

}  // namespace marivelle::pictures
