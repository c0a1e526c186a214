#pragma once
// Whether the chosen picture folder can give any pictures at all. A folder that is gone, is
// a file, or may not be read falls back to the built-in pictures like an empty one, and the
// user who chose it would otherwise never learn why their pictures do not show.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace marivelle::pictures {

// What stands in the way of listing the folder ("does not exist", "is not a folder",
// "cannot be read (Permission denied)"); nothing when it can be listed, and nothing for an
// empty folder text, which means no folder was chosen.
std::optional<std::string> pictureFolderProblem(std::string_view folder);

// Writes the one line that names the folder and its problem, with the note that the
// built-in pictures show instead; nothing when the folder has none.
void tellPictureFolderProblem(std::string_view folder, std::ostream& notices);

}  // namespace marivelle::pictures
