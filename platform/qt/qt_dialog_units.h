#pragma once
// Dialog units on Qt: a quarter of the font's average character width across and an eighth
// of its height down, the average taken over the 52 letters of the Latin alphabet and
// rounded as the tables the pages are written in expect. A page laid out in these units
// keeps its proportions in whatever font the desktop uses.

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <algorithm>

#include "platform/dialog.h"

namespace marivelle::platform {

struct DialogUnits {
  int baseX = 6;   // average character width, pixels
  int baseY = 13;  // character height, pixels

  static DialogUnits of(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {std::max(1, (letters / 26 + 1) / 2), std::max(1, metrics.height())};
  }

  // n * numerator / denominator, rounded half away from zero.
  static int scale(int n, int numerator, int denominator) {
    const long long product = static_cast<long long>(n) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
  }
  int x(int units) const { return scale(units, baseX, 4); }
  int y(int units) const { return scale(units, baseY, 8); }
  QRect map(const DialogRect& r) const { return {x(r.x), y(r.y), x(r.width), y(r.height)}; }
};

}  // namespace marivelle::platform
