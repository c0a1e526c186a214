/*
 * Decodes each embedded PNG and adds it to one QIcon, which lets Qt choose among the sizes when
 * drawing; data that does not decode is skipped, and the icon stays null if nothing could be
 * added.
 */
#include "platform/qt/qt_program_icon.h"

#include <cstddef>
#include <cstdint>

#include <QImage>
#include <QPixmap>

// Written at build time by tools/make_program_icon.
namespace marivelle::platform::program_icon_data {
extern const int kSizes[];
extern const std::uint8_t* const kFiles[];
extern const std::size_t kFileSizes[];
extern const std::size_t kCount;
}  // namespace marivelle::platform::program_icon_data

namespace marivelle::platform {

QIcon programIcon() {
  namespace data = program_icon_data;
  QIcon icon;
  for (std::size_t i = 0; i < data::kCount; ++i) {
    QImage image;
    if (image.loadFromData(data::kFiles[i], static_cast<int>(data::kFileSizes[i]), "PNG"))
      icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace marivelle::platform
