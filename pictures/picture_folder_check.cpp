/*
 * Tests a picture folder by reading its status and then opening a listing, and turns the first
 * obstacle found into a phrase that completes a one-line notice.
 */
#include "pictures/picture_folder_check.h"

#include <filesystem>
#include <system_error>

namespace marivelle::pictures {
namespace {

constexpr std::size_t kMaxShown = 300;

// The folder text comes from the option store: shown on a terminal, it must stay one line
// and must not steer the terminal.
std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, kMaxShown)) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, so UTF-8 names stay readable; as a signed char they would
    // compare below 0x20 and become '?'.
    out.push_back(u < 0x20 || u == 0x7F ? '?' : c);
  }
  if (text.size() > kMaxShown) out += "...";
  return out;
}

}  // namespace

std::optional<std::string> pictureFolderProblem(std::string_view folder) {
  if (folder.empty()) return std::nullopt;
  namespace fs = std::filesystem;
  const fs::path path{std::string(folder)};
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // Tested before `error`, since a missing path can set the error code too and would then read as
  // "cannot be read".
  if (status.type() == fs::file_type::not_found) return "does not exist";
  if (error) return "cannot be read (" + error.message() + ")";
  if (status.type() != fs::file_type::directory) return "is not a folder";
  // A folder can have a readable status and still refuse to be listed; only opening it shows that.
  fs::directory_iterator listing(path, error);
  if (error) return "cannot be read (" + error.message() + ")";
  return std::nullopt;
}

void tellPictureFolderProblem(std::string_view folder, std::ostream& notices) {
  const std::optional<std::string> problem = pictureFolderProblem(folder);
  if (!problem) return;
  notices << "marivelle: the picture folder \"" << printable(folder) << "\" " << *problem
          << "; the built-in pictures show instead\n"
          << std::flush;
}

}  // namespace marivelle::pictures
