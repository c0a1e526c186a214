#pragma once
// The system's fonts through Qt: a face name goes through fontconfig, which substitutes a
// font it has ("Arial" gives Liberation Sans where fonts-liberation is installed), and text
// is drawn with QPainter into the caller's memory, smoothed in grey.

#include <memory>

#include "platform/font.h"

namespace marivelle::platform {

class QtFontRasterizer : public FontRasterizer {
 public:
  // The primary screen's logical resolution; 96 without a screen.
  int logicalDotsPerInchY() const override;
  // Null without a QGuiApplication or when no family can be found for the face.
  std::unique_ptr<RasterFont> createFont(const FontDescription& description) override;
};

}  // namespace marivelle::platform
