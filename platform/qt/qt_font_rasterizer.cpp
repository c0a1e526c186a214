/*
 * Measures Latin-1 text and draws it, smoothed, into memory the caller supplies, using fonts
 * matched by Qt. createFont turns a description into a QFont and wraps it in a QtRasterFont, whose
 * measure and draw share one set of metrics, so the cell draw fills is the size measure returns.
 * The resolution query never fails: it falls back to a fixed value when Qt has nothing usable to
 * offer.
 */
#include "platform/qt/qt_font_rasterizer.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QString>
#include <cmath>

namespace marivelle::platform {
namespace {

constexpr int kDefaultDotsPerInch = 96;

// Each byte becomes one character, so 0xE9 is "é" and is not taken for the start of a UTF-8
// sequence. The length is passed along because a string_view need not end in a zero.
QString latin1(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

class QtRasterFont : public RasterFont {
 public:
  // Metrics are taken against an image like the ones drawn into, so the cell measured is the
  // cell drawn.
  explicit QtRasterFont(const QFont& font)
      : font_(font), probe_(1, 1, QImage::Format_RGB32), metrics_(font_, &probe_) {}

  // The height belongs to the font and not to the text: an empty text measures 0 wide but still a
  // full line high.
  TextCell measure(std::string_view text) const override {
    return {metrics_.horizontalAdvance(latin1(text)), metrics_.height()};
  }

  void draw(const ImageBuffer& image, int x, int y, std::string_view text) const override {
    if (image.bits == nullptr || image.width <= 0 || image.height <= 0) return;
    // The QImage wraps the caller's buffer without copying it, so painting lands there directly.
    // The pitch is the distance between rows in bytes, which lets rows carry padding.
    QImage target(
        image.bits, image.width, image.height, image.pitch,
        image.format == ImageFormat::Grey8 ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    const QString string = latin1(text);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(font_);
    // White on black makes a pixel's grey value its coverage: 0 outside the glyph, 255 fully
    // inside. y is the top of the cell, but drawText wants the baseline, hence the ascent: with y
    // = 10 and an ascent of 12 the baseline is at 22.
    painter.fillRect(x, y, metrics_.horizontalAdvance(string), metrics_.height(), Qt::black);
    painter.setPen(Qt::white);
    painter.drawText(x, y + metrics_.ascent(), string);
  }

 private:
  // Members are built in the order declared here, and metrics_ is made from the other two, so it
  // has to stay last.
  QFont font_;
  QImage probe_;
  QFontMetrics metrics_;
};

}  // namespace

int QtFontRasterizer::logicalDotsPerInchY() const {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
    return kDefaultDotsPerInch;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return kDefaultDotsPerInch;
  // Rounded to the nearest whole number: 95.6 gives 96, while 0.4 gives 0 and so takes the
  // default.
  const long dpi = std::lround(screen->logicalDotsPerInchY());
  return dpi > 0 ? static_cast<int>(dpi) : kDefaultDotsPerInch;
}

std::unique_ptr<RasterFont> QtFontRasterizer::createFont(const FontDescription& description) {
  // Fonts need the GUI application's font database.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
  QFont font(QString::fromStdString(description.face));
  // A size in pixels keeps Qt from applying the screen's own resolution: the description's
  // dotsPerInchY alone decides the scale.
  font.setPixelSize(characterPixelHeight(description.pointSize, description.dotsPerInchY));
  font.setWeight(description.bold ? QFont::Bold : QFont::Normal);
  font.setItalic(description.italic);
  font.setUnderline(false);
  font.setStrikeOut(false);
  font.setFixedPitch(false);
  // Coverage is read from one channel, so the smoothing must be grey, never per subpixel.
  font.setStyleStrategy(
      static_cast<QFont::StyleStrategy>(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
  if (QFontInfo(font).family().isEmpty()) return nullptr;
  return std::make_unique<QtRasterFont>(font);
}

}  // namespace marivelle::platform
