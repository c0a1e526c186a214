// What a Linux user reads from the program (its message boxes, the error box, the options'
// pages, the usage) speaks of this system: what to install or change here, never a
// Windows-only name or a control panel nobody has; and the Help page tells the keys as
// they work.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program_arguments.h"
#include "app/ripple_app.h"
#include "desktop/desktop_takeover.h"
#include "frame/frame_error.h"
#include "ui/display_page.h"
#include "ui/help_page.h"
#include "ui/water_page.h"

namespace marivelle::app {
namespace {

std::vector<std::string> everyText() {
  std::vector<std::string> texts;
  for (int id = frame::kFirstErrorString; id <= frame::kLastErrorString; ++id)
    texts.emplace_back(frame::errorString(id));
  for (const std::string_view t :
       {kDepthCaption, kDepthText, kDamagedStoreText, desktop::kOverlayFailedCaption,
        desktop::kOverlayFailedText, ui::kBrowseTitle})
    texts.emplace_back(t);
  for (const platform::PageDefinition& page :
       {ui::waterPageDefinition(), ui::displayPageDefinition(), ui::helpPageDefinition()}) {
    texts.push_back(page.title);
    for (const platform::ControlDefinition& control : page.controls) texts.push_back(control.text);
  }
  texts.push_back(programUsage());
  return texts;
}

TEST(UserTexts, NameNothingOfAnotherSystemAndAreSpeltRightly) {
  // Words of another system's settings and drivers, and the misspellings once shown.
  const char* const foreign[] = {
      "DirectX", "Direct3D", "DirectDraw", "Control Panel", "Win98",  "Windows", "display card",
      "video",   "vedio",    "softwares",  "Initializtion", "Chose ", "32-bits", "registry editor"};
  for (const std::string& text : everyText())
    for (const char* word : foreign) EXPECT_EQ(text.find(word), std::string::npos) << text;
}

TEST(UserTexts, TheHelpPageTellsEveryKeyAsItWorks) {
  const platform::PageDefinition help = ui::helpPageDefinition();
  // Each key's label is followed by what it does.
  const struct {
    const char* key;
    std::vector<const char*> says;
  } keys[] = {
      {"Esc:", {"Exit", "close the options"}}, {"F1:", {"options"}}, {"P:", {"Pause", "resume"}}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    std::size_t at = 0;
    while (at < help.controls.size() && help.controls[at].text != k.key) ++at;
    ASSERT_LT(at + 1, help.controls.size());
    const platform::ControlDefinition& what = help.controls[at + 1];
    EXPECT_EQ(what.at.y, help.controls[at].at.y) << "on the key's line";
    for (const char* word : k.says) EXPECT_NE(what.text.find(word), std::string::npos) << what.text;
  }
}

}  // namespace
}  // namespace marivelle::app
