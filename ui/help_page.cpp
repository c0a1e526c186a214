/*
 * Describes a fixed page of labels and one picture, with no handler and no state. The build has to
 * define MARIVELLE_VERSION as a string literal, since it is joined to the program's name at
 * compile time.
 */
#include "ui/help_page.h"

#include "ui/option_bindings.h"

#ifndef MARIVELLE_VERSION
#error "the build names the version"
#endif

namespace marivelle::ui {

platform::PageDefinition helpPageDefinition() {
  using platform::ControlKind;
  platform::ControlDefinition picture{ControlKind::Picture, 0, "", {201, 17, 37, 32}};
  // The picture's number goes in its own member; the control number stays 0, as for the labels,
  // because nothing addresses them later.
  picture.picture = kHelpPicture;
  // The hot keys form three columns at 33, 62 and 190, in rows 16 apart; a new key would follow at
  // 134.
  return {
      "Help",
      {0, 0, kOptionsPageWidth, kOptionsPageHeight},
      {
          picture,
          {ControlKind::Label, 0, "Marivelle " MARIVELLE_VERSION, {20, 14, 85, 8}},
          {ControlKind::Label, 0, "Platform : Linux", {20, 28, 121, 8}},
          {ControlKind::Label, 0, "Your pictures under a living water surface", {20, 42, 159, 8}},
          {ControlKind::Label, 0, "Hot Keys:", {20, 70, 56, 8}},
          {ControlKind::Label, 0, "Esc:", {33, 86, 24, 8}},
          {ControlKind::Label, 0, "Exit, or close the options", {62, 86, 120, 8}},
          {ControlKind::Label, 0, "(Windowed Mode)", {190, 86, 74, 8}},
          {ControlKind::Label, 0, "F1:", {33, 102, 26, 8}},
          {ControlKind::Label, 0, "Show the options", {62, 102, 120, 8}},
          {ControlKind::Label, 0, "(Windowed Mode)", {190, 102, 74, 8}},
          {ControlKind::Label, 0, "P:", {33, 118, 24, 8}},
          {ControlKind::Label, 0, "Pause and resume the water", {62, 118, 120, 8}},
          {ControlKind::Label, 0, "(Windowed Mode)", {190, 118, 74, 8}},
      },
      {}};
}

}  // namespace marivelle::ui
