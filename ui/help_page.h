#pragma once
// The options' "Help" page: the program's name and version, what it is, its picture and
// its hot keys. Nothing on it acts.

#include "platform/dialog.h"

namespace marivelle::ui {

// The program's own picture the page shows.
inline constexpr int kHelpPicture = 114;

platform::PageDefinition helpPageDefinition();

}  // namespace marivelle::ui
