#include "app/picture_loading.h"

#include <ostream>
#include <string>

#include "pictures/decoding/builtin_pictures.h"
#include "pictures/decoding/load_picture.h"

namespace marivelle::app {

pictures::PictureCycle::Loader programPictureLoader(std::ostream* diagnostics) {
  return [diagnostics](const pictures::PictureSource& source, pictures::PictureImage& target) {
    std::string whyNot;
    const bool shown = source.path.empty()
                           ? pictures::loadPicture(source.bytes, &target, {}, &whyNot)
                           : pictures::loadPicture(std::filesystem::path(source.path), &target, {}, &whyNot);
    if (!shown && diagnostics) {
      // The reason may quote bytes of the file: cut short and made printable.
      std::string shownReason = whyNot.substr(0, 200);
      for (char& c : shownReason)
        if (c < 0x20 || c > 0x7E) c = '?';
      *diagnostics << "marivelle: picture not shown: " << shownReason << "\n" << std::flush;
    }
    return shown;
  };
}

pictures::PictureCycle::BuiltIns programBuiltInPictures() {
  return pictures::builtInPicture;
}

}  // namespace marivelle::app
