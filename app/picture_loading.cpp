#include "app/picture_loading.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <system_error>

#include "pictures/decoding/builtin_pictures.h"
#include "pictures/decoding/load_picture.h"

namespace marivelle::app {
namespace {

// Text from a file (its name, a reason quoting its bytes) cut short and made printable.
std::string printable(std::string_view text, std::size_t limit = 200) {
  std::string shown(text.substr(0, limit));
  // Bytes from 0x80 up pass, so a UTF-8 name stays readable; without the cast they would be
  // negative where char is signed, and be replaced.
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return shown;
}

// A file as it stood when it was read: one that changes is read again.
struct FileState {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type written;
  friend bool operator==(const FileState&, const FileState&) = default;
};

FileState stateOf(const std::string& path) {
  std::error_code error;
  FileState state;
  state.size = std::filesystem::file_size(path, error);
  state.written = std::filesystem::last_write_time(path, error);
  return state;
}

}  // namespace

pictures::PictureCycle::Loader programPictureLoader(std::ostream* diagnostics, std::ostream* notices) {
  // The loader runs on the loader thread, one load at a time; what it remembers is the
  // cycle's to keep.
  struct Memory {
    std::mutex mutex;
    // Files that could not be shown, as they stood then: passed over at once until they
    // change, so a folder of broken files costs a look at each, not a read.
    std::map<std::string, FileState> failed;
    std::set<std::string> told;
  };
  auto memory = std::make_shared<Memory>();
  return [diagnostics, notices, memory](const pictures::PictureSource& source,
                                        pictures::PictureImage& target) {
    pictures::DecodeLimits limits;
    limits.cancel = source.cancel;
    const bool builtIn = source.path.empty();
    const std::string what =
        builtIn ? std::string("a built-in picture") : printable(source.path, 400);
    const FileState before = builtIn ? FileState{} : stateOf(source.path);
    if (!builtIn) {
      std::lock_guard lock(memory->mutex);
      const auto failed = memory->failed.find(source.path);
      if (failed != memory->failed.end() && failed->second == before) return false;
    }
    if (diagnostics) *diagnostics << "marivelle: decoding " << what << "\n" << std::flush;
    std::string whyNot;
    const bool shown =
        builtIn ? pictures::loadPicture(source.bytes, &target, limits, &whyNot, source.placement)
                : pictures::loadPicture(std::filesystem::path(source.path), &target, limits,
                                        &whyNot, source.placement);
    if (builtIn || whyNot == pictures::kDecodeCancelled) return shown;
    std::lock_guard lock(memory->mutex);
    if (shown) {
      memory->failed.erase(source.path);
      return true;
    }
    memory->failed[source.path] = before;
    if (diagnostics)
      *diagnostics << "marivelle: picture not shown: " << what << ": " << printable(whyNot) << "\n";
    // Said once a run for each file; the next one in the folder shows in its place.
    if (notices && memory->told.insert(source.path).second)
      *notices << "marivelle: skipping " << what << ": " << printable(whyNot) << "\n" << std::flush;
    return false;
  };
}

pictures::PictureCycle::BuiltIns programBuiltInPictures() {
  return pictures::builtInPicture;
}

}  // namespace marivelle::app
