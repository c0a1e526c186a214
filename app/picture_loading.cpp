#include "app/picture_loading.h"

#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>

#include "pictures/decoding/builtin_pictures.h"
#include "pictures/decoding/load_picture.h"

namespace marivelle::app {
namespace {

// Text from a file (its name, a reason quoting its bytes) cut short and made printable.
std::string printable(std::string_view text, std::size_t limit = 200) {
  std::string shown(text.substr(0, limit));
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return shown;
}

}  // namespace

pictures::PictureCycle::Loader programPictureLoader(std::ostream* diagnostics, std::ostream* notices) {
  // The loader runs on the loader thread, one load at a time; the set is the cycle's to keep.
  struct Told {
    std::mutex mutex;
    std::set<std::string> files;
  };
  auto told = std::make_shared<Told>();
  return [diagnostics, notices, told](const pictures::PictureSource& source, pictures::PictureImage& target) {
    pictures::DecodeLimits limits;
    limits.cancel = source.cancel;
    const std::string what = source.path.empty() ? std::string("a built-in picture") : printable(source.path, 400);
    if (diagnostics) *diagnostics << "marivelle: decoding " << what << "\n" << std::flush;
    std::string whyNot;
    const bool shown =
        source.path.empty()
            ? pictures::loadPicture(source.bytes, &target, limits, &whyNot, source.placement)
            : pictures::loadPicture(std::filesystem::path(source.path), &target, limits, &whyNot,
                                    source.placement);
    if (shown || whyNot == pictures::kDecodeCancelled) return shown;
    if (diagnostics) {
      *diagnostics << "marivelle: picture not shown: " << what << ": " << printable(whyNot) << "\n" << std::flush;
    } else if (notices && pictures::refusedForItsCost(whyNot)) {
      std::lock_guard lock(told->mutex);
      if (told->files.insert(source.path).second)
        *notices << "marivelle: " << what << " is not shown: " << printable(whyNot)
                 << "; it shows as a dark picture in its turn\n"
                 << std::flush;
    }
    return shown;
  };
}

pictures::PictureCycle::BuiltIns programBuiltInPictures() {
  return pictures::builtInPicture;
}

}  // namespace marivelle::app
