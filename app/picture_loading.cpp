#include "app/picture_loading.h"

#if MARIVELLE_HAVE_PICTURE_DECODING
#include "pictures/decoding/builtin_pictures.h"
#include "pictures/decoding/load_picture.h"
#endif

namespace marivelle::app {

#if MARIVELLE_HAVE_PICTURE_DECODING

bool programDecodesPictures() {
  return true;
}

pictures::PictureCycle::Loader programPictureLoader() {
  return [](const pictures::PictureSource& source, pictures::PictureImage& target) {
    if (source.path.empty()) return pictures::loadPicture(source.bytes, &target);
    return pictures::loadPicture(std::filesystem::path(source.path), &target);
  };
}

pictures::PictureCycle::BuiltIns programBuiltInPictures() {
  return pictures::builtInPicture;
}

#else

namespace {

constexpr std::uint8_t kFirstBuiltIn[] = {1};
constexpr std::uint8_t kSecondBuiltIn[] = {2};

void fill(pictures::PictureImage& target, std::uint32_t rgb) {
  for (int y = 0; y < target.height; ++y) {
    std::uint8_t* p = target.row(y);
    for (int x = 0; x < target.width; ++x, p += 4) {
      p[0] = static_cast<std::uint8_t>(rgb);
      p[1] = static_cast<std::uint8_t>(rgb >> 8);
      p[2] = static_cast<std::uint8_t>(rgb >> 16);
      p[3] = 0xFF;
    }
  }
}

}  // namespace

bool programDecodesPictures() {
  return false;
}

pictures::PictureCycle::Loader programPictureLoader() {
  return [](const pictures::PictureSource& source, pictures::PictureImage& target) {
    if (target.pixels.size() < static_cast<std::size_t>(target.pitch) * target.height ||
        target.pitch / 4 < target.width)
      return false;
    // Without decoders a file shows as a colour from its name, a built-in one as the pool
    // blue or the sand of the pictures it stands for.
    std::uint32_t rgb = 0x2A6F97;
    if (!source.path.empty()) {
      std::uint32_t h = 2166136261u;
      for (unsigned char c : source.path) h = (h ^ c) * 16777619u;
      rgb = h & 0xFFFFFF;
    } else if (!source.bytes.empty() && source.bytes[0] == 2) {
      rgb = 0xC2B280;
    }
    fill(target, rgb);
    return source.path.empty();
  };
}

pictures::PictureCycle::BuiltIns programBuiltInPictures() {
  return [](int id) -> std::span<const std::uint8_t> {
    if (id == 109) return kFirstBuiltIn;
    if (id == 110) return kSecondBuiltIn;
    return {};
  };
}

#endif

}  // namespace marivelle::app
