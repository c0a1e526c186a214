#include "pictures/natural_order.h"

namespace marivelle::pictures {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
int sign(int v) {
  return (v > 0) - (v < 0);
}

}  // namespace

int naturalCompare(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  int tie = 0;  // the first difference that the order itself ignores
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      const std::size_t zerosA = i, zerosB = j;
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      const std::size_t startA = i, startB = j;
      while (i < a.size() && isDigit(a[i])) ++i;
      while (j < b.size() && isDigit(b[j])) ++j;
      // Without their leading zeros, the longer number is the larger; equal lengths compare
      // digit by digit. Numbers of any length, so no run of digits can overflow.
      const std::size_t lengthA = i - startA, lengthB = j - startB;
      if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
      if (const int c = a.substr(startA, lengthA).compare(b.substr(startB, lengthB)))
        return sign(c);
      if (tie == 0)
        tie = sign(static_cast<int>(startA - zerosA) - static_cast<int>(startB - zerosB));
      continue;
    }
    const char ca = lower(a[i]), cb = lower(b[j]);
    if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  if (tie != 0) return tie;
  return sign(a.compare(b));
}

}  // namespace marivelle::pictures
