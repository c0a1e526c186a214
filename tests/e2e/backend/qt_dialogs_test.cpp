/*
 * Drives real property sheets and the folder browser with simulated clicks and keys, and checks
 * what the page procedures hear and when. Widget events do not call a procedure directly: the
 * sheet posts a kWmSheetNotify message to its owner window, and the procedures run once that
 * message is given to offerMessage. The fixture plays the program's loop: nextSheetMessage fetches
 * the message, deliver passes it on, and heard collects what the procedures were told. A modal
 * sheet does without this and runs its pages from its own loop.
 */
#include "platform/qt/qt_dialogs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "platform/qt/qt_property_sheet.h"
#include "platform/qt/qt_window_system.h"

namespace marivelle::platform {
namespace {

using namespace std::chrono_literals;

// The assertions find controls by these ids. The group box in the first page has id 0, as no test
// looks it up.
constexpr int kSlider = 10, kCheckBox = 11, kButton = 12, kLabel = 13, kEdit = 14,
              kSecondSlider = 20;

// On Qt's offscreen platform: the sheet's own logic, and where its notifications go.
class QtDialogsTest : public ::testing::Test {
 protected:
  // The owner's procedure leaves everything to the default. The window matters because the sheets'
  // wake-up messages are addressed to it.
  QtDialogsTest() {
    owner = windows.createPopupWindow("owner", {0, 0, 320, 200}, [this](const Message& m) {
      return windows.defaultWindowProcedure(m);
    });
  }

  // Two pages; the first sets its slider up when it is made, as the program's pages do.
  SheetDefinition twoPages() {
    // Both pages share this procedure, so heard holds the events of both in the order they came,
    // and n.page tells them apart.
    const auto procedure = [this](const PageNotification& n) {
      heard.push_back(n);
      if (n.event == PageEvent::Initialise && n.page.index == 0) {
        // The range is set before the position because positions are kept within it: with a range
        // of 0 to 50, asking for 99 gives 50.
        dialogs.setSliderRange(n.page, kSlider, 0, 50);
        dialogs.setSliderPosition(n.page, kSlider, 20);
        dialogs.setChecked(n.page, kCheckBox, true);
      }
    };
    SheetDefinition sheet;
    sheet.caption = "Marivelle";
    sheet.pages.push_back({"First",
                           {0, 0, 200, 100},
                           {{ControlKind::GroupBox, 0, "Group", {5, 5, 190, 90}},
                            {ControlKind::Slider, kSlider, "", {10, 20, 120, 13}},
                            {ControlKind::CheckBox, kCheckBox, "Box", {10, 40, 60, 12}},
                            {ControlKind::PushButton, kButton, "Push", {10, 60, 60, 15}},
                            {ControlKind::Label, kLabel, "Sample", {100, 40, 60, 40}},
                            {ControlKind::ReadOnlyEdit, kEdit, "", {10, 80, 120, 12}}},
                           procedure});
    sheet.pages.push_back({"Second",
                           {0, 0, 200, 100},
                           {{ControlKind::Slider, kSecondSlider, "", {10, 20, 120, 13}}},
                           procedure});
    return sheet;
  }

  // Runs Qt and takes the program's messages until the sheet's wake-up call comes, within
  // the bound; everything else taken on the way is dropped.
  std::optional<Message> nextSheetMessage(std::chrono::milliseconds bound = 5s) {
    // When the test expects a message, this returns as soon as it comes. When the test expects
    // none, the whole bound is waited out, which is why those calls pass 200 ms instead of the
    // default five seconds.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    Message m;
    while (std::chrono::steady_clock::now() < deadline) {
      if (windows.peekMessage(&m, true)) {
        // The message has already been removed from the queue here, so the caller must hand it to
        // offerMessage itself if the pages are to hear anything.
        if (m.message == kWmSheetNotify) return m;
        continue;
      }
      std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
  }
  // What the procedures hear once the loop offers the sheet its message.
  void deliver(SheetHandle sheet) {
    const std::optional<Message> m = nextSheetMessage();
    // A fatal assertion leaves deliver but not the test that called it, so the test's next lines
    // still run after a failure here.
    ASSERT_TRUE(m) << "the sheet never asked the program's loop for its turn";
    EXPECT_EQ(m->window, owner);
    EXPECT_EQ(m->wParam, sheet);
    EXPECT_TRUE(dialogs.offerMessage(sheet, *m)) << "its own message is the sheet's";
  }
  std::vector<PageEvent> events() const {
    std::vector<PageEvent> out;
    for (const PageNotification& n : heard) out.push_back(n.event);
    return out;
  }
  template <typename T>
  T* widget(SheetHandle sheet, int page, int id) {
    // Null means either that the page has no such control yet or that the control is of another
    // type. The sheet itself must still be open, as dialogs.sheet gives null for one that was
    // destroyed.
    return dynamic_cast<T*>(dialogs.sheet(sheet)->control(page, id));
  }

  // dialogs is constructed from windows, so windows has to be declared before it. Members are
  // destroyed in reverse, so dialogs also goes first.
  QtWindowSystem windows;
  QtDialogs dialogs{windows};
  WindowHandle owner = 0;
  std::vector<PageNotification> heard;
};

TEST_F(QtDialogsTest, TheSheetShowsItsCaptionIconTabsAndOnlyOkAndCancel) {
  // With true as the last argument the call returns at once with a handle, and the caller must
  // destroy the sheet. With false it blocks until the user is done and returns 0.
  const SheetHandle sheet = dialogs.openSheet(twoPages(), owner, true);
  PropertySheet* dialog = dialogs.sheet(sheet);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), "Marivelle");
  EXPECT_FALSE(dialog->windowIcon().isNull());
  EXPECT_FALSE(dialog->windowFlags() & Qt::WindowContextHelpButtonHint);
  ASSERT_EQ(dialog->tabs()->count(), 2);
  EXPECT_EQ(dialog->tabs()->tabText(0), "First");
  EXPECT_EQ(dialog->tabs()->tabText(1), "Second");
  EXPECT_EQ(dialog->buttons()->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(dialog->buttons()->buttons().size(), 2);
  // Over the top-most saver window, and owned by it.
  EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
  ASSERT_NE(dialog->windowHandle(), nullptr);
  EXPECT_EQ(dialog->windowHandle()->transientParent(), windows.saverWindow(owner));
  // The controls sit where their dialog units put them, in the dialog's font.
  const DialogUnits& units = dialog->units();
  const QSlider* slider = widget<QSlider>(sheet, 0, kSlider);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->x(), units.x(10));
  // The vertical centre is compared, not the top, and the width below is a lower bound, so the
  // style may give the slider another height than its 13 units. The one pixel of tolerance absorbs
  // rounding.
  EXPECT_NEAR(slider->geometry().center().y(), units.y(20) + units.y(13) / 2, 1);
  EXPECT_GE(slider->width(), units.x(120));
  EXPECT_EQ(dialog->tabs()->widget(0)->size(), QSize(units.x(200), units.y(100)));
  EXPECT_EQ(dialog->focusWidget(), slider) << "the start page's first control has the keyboard";
  dialogs.destroySheet(sheet);
}

TEST_F(QtDialogsTest, WhatTheUserDoesReachesThePagesOnlyFromTheProgramsLoop) {
  const SheetHandle sheet = dialogs.openSheet(twoPages(), owner, true);
  ASSERT_EQ(events(), std::vector<PageEvent>{PageEvent::Initialise})
      << "the start page is made at once";
  QSlider* slider = widget<QSlider>(sheet, 0, kSlider);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->value(), 20);
  EXPECT_FALSE(nextSheetMessage(200ms)) << "what the program sets itself is no move of the user's";

  // One press of the right arrow key moves the slider a single step, from 20 to 21. The widget
  // changes at once, while the page's notification waits for the loop.
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(slider->value(), 21);
  EXPECT_EQ(heard.size(), 1u) << "nothing runs from inside Qt's event handling";
  deliver(sheet);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].event, PageEvent::SliderMoved);
  EXPECT_EQ(heard[1].control, kSlider);
  EXPECT_EQ(heard[1].position, 21);
  EXPECT_EQ(heard[1].page, (PageHandle{sheet, 0}));

  QCheckBox* box = widget<QCheckBox>(sheet, 0, kCheckBox);
  // On its box: a check box takes clicks on its box and text only.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  QTest::mouseClick(widget<QPushButton>(sheet, 0, kButton), Qt::LeftButton);
  // A single wake-up covers both clicks: heard grows from two entries to four, in the order the
  // clicks were made.
  deliver(sheet);
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[2].event, PageEvent::Command);
  EXPECT_EQ(heard[2].control, kCheckBox);
  // The page's set-up had ticked the box, so one click clears it.
  EXPECT_FALSE(dialogs.isChecked({sheet, 0}, kCheckBox));
  EXPECT_EQ(heard[3].control, kButton);
  EXPECT_FALSE(dialogs.offerMessage(sheet, {owner, kWmMouseMove, 0, 0}))
      << "another message is not the sheet's";
  EXPECT_FALSE(dialogs.sheetEnded(sheet));
  dialogs.destroySheet(sheet);
}

TEST_F(QtDialogsTest, APageIsMadeWhenFirstShownAndOnlyMadePagesHearOk) {
  for (const bool showSecond : {true, false}) {
    SCOPED_TRACE(showSecond ? "both pages shown" : "the start page only");
    heard.clear();
    const SheetHandle sheet = dialogs.openSheet(twoPages(), owner, true);
    PropertySheet* dialog = dialogs.sheet(sheet);
    // This list grows alongside the actions, so the same checks serve both rounds. With both pages
    // shown it ends as two Initialise, two Apply and two Destroyed; with one page shown, as one of
    // each.
    std::vector<PageEvent> expected{PageEvent::Initialise};
    if (showSecond) {
      QTabBar* bar = dialog->tabs()->tabBar();
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
      EXPECT_EQ(dialog->control(1, kSecondSlider), nullptr) << "made from the program's loop";
      deliver(sheet);
      ASSERT_NE(dialog->control(1, kSecondSlider), nullptr);
      ASSERT_EQ(heard.size(), 2u);
      EXPECT_EQ(heard[1].page.index, 1);
      // Shown again: made once only.
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
      EXPECT_FALSE(nextSheetMessage(200ms));
      expected.push_back(PageEvent::Initialise);
    }
    QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible()) << "an OK hides the sheet at once";
    EXPECT_FALSE(dialogs.sheetEnded(sheet)) << "until its pages have heard of it";
    // Ending takes two steps: the click hides the sheet, and this delivery sends Apply to the
    // pages and marks the sheet as ended. Destroying it earlier would skip the Apply the test
    // looks for.
    deliver(sheet);
    EXPECT_TRUE(dialogs.sheetEnded(sheet));
    expected.push_back(PageEvent::Apply);
    if (showSecond) expected.push_back(PageEvent::Apply);
    EXPECT_EQ(events(), expected);
    dialogs.destroySheet(sheet);
    // Destroyed reaches the pages from inside destroySheet, so no further delivery is needed
    // before checking.
    expected.push_back(PageEvent::Destroyed);
    if (showSecond) expected.push_back(PageEvent::Destroyed);
    EXPECT_EQ(events(), expected);
    EXPECT_EQ(dialogs.sheet(sheet), nullptr);
    // A handle whose sheet is gone counts as ended, so a loop that runs until sheetEnded stops for
    // it too.
    EXPECT_TRUE(dialogs.sheetEnded(sheet));
  }
}

TEST_F(QtDialogsTest, CancelEscAndTheCloseButtonEndTheSheetWithoutAnApply) {
  const struct {
    const char* what;
    std::function<void(PropertySheet&)> end;
  } cases[] = {
      {"Cancel",
       [](PropertySheet& s) {
         QTest::mouseClick(s.buttons()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
       }},
      {"Esc", [](PropertySheet& s) { QTest::keyClick(&s, Qt::Key_Escape); }},
      {"the window's close button", [](PropertySheet& s) { s.close(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    heard.clear();
    const SheetHandle sheet = dialogs.openSheet(twoPages(), owner, true);
    c.end(*dialogs.sheet(sheet));
    // The wake-up comes even though no page will hear anything from it, because this is also the
    // step that marks the sheet as ended.
    deliver(sheet);
    EXPECT_TRUE(dialogs.sheetEnded(sheet));
    // Destroyed is not in the list yet because the sheet is destroyed after this check.
    EXPECT_EQ(events(), std::vector<PageEvent>{PageEvent::Initialise});
    dialogs.destroySheet(sheet);
  }
}

TEST_F(QtDialogsTest, AModalSheetRunsItsPagesFromItsOwnLoopAndIsGoneWhenItReturns) {
  std::vector<PageEvent> whenOk;
  // This has to be scheduled before openSheet, which does not return until the sheet is closed.
  // The zero delay makes it run as soon as the sheet's own event loop turns.
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<PropertySheet*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr) << "the modal sheet is up";
    QTest::keyClick(dialog->control(0, kSlider), Qt::Key_End);
    // The second timer lets the sheet's loop pass on the slider's move before OK is clicked, so
    // whenOk can show that SliderMoved arrived while the sheet was still up. The pointer is
    // captured by value because the outer callback has returned by then.
    QTimer::singleShot(0, [&, dialog] {
      whenOk = events();
      QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
  });
  EXPECT_EQ(dialogs.openSheet(twoPages(), 0, false), 0u);
  EXPECT_EQ(whenOk, (std::vector<PageEvent>{PageEvent::Initialise, PageEvent::SliderMoved}));
  EXPECT_EQ(events(), (std::vector<PageEvent>{PageEvent::Initialise, PageEvent::SliderMoved,
                                              PageEvent::Apply, PageEvent::Destroyed}));
  // The End key takes the slider to its maximum, which the page set to 50.
  EXPECT_EQ(heard[1].position, 50);
  EXPECT_FALSE(nextSheetMessage(200ms)) << "a modal sheet needs no turn of the program's loop";
}

TEST_F(QtDialogsTest, TheSampleIsPaintedInItsColourAndTheEditShowsThePathAsStored) {
  const SheetHandle sheet = dialogs.openSheet(twoPages(), owner, true);
  dialogs.setControlColour({sheet, 0}, kLabel, {255, 0, 0});
  const QImage image = widget<QLabel>(sheet, 0, kLabel)->grab().toImage();
  ASSERT_FALSE(image.isNull());
  // Two opposite corners, each one pixel in from the edge, show that the colour fills the whole
  // label and not just the area behind its text.
  EXPECT_EQ(image.pixel(1, 1), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(image.width() - 2, image.height() - 2), qRgb(255, 0, 0));

  dialogs.setControlText({sheet, 0}, kEdit, "/home/u/Bilder/Sommer");
  QLineEdit* edit = widget<QLineEdit>(sheet, 0, kEdit);
  EXPECT_EQ(edit->text(), "/home/u/Bilder/Sommer");
  EXPECT_TRUE(edit->isReadOnly());
  // Set by the program, a check box or a slider reports nothing.
  dialogs.setChecked({sheet, 0}, kCheckBox, false);
  dialogs.setSliderPosition({sheet, 0}, kSlider, 99);
  EXPECT_EQ(dialogs.sliderPosition({sheet, 0}, kSlider), 50) << "kept within the range";
  EXPECT_FALSE(nextSheetMessage(200ms));
  // A control of a page not made yet, or of no page, is simply not there.
  dialogs.setSliderPosition({sheet, 1}, kSecondSlider, 5);
  // Reading a missing control gives 0, so a caller cannot tell it from a slider that stands at 0.
  EXPECT_EQ(dialogs.sliderPosition({sheet, 1}, kSecondSlider), 0);
  EXPECT_EQ(dialogs.sliderPosition({sheet + 1, 0}, kSlider), 0);
  dialogs.destroySheet(sheet);
}

TEST_F(QtDialogsTest, TheFolderBrowserGivesTheFolderChosenOrNothing) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/marivelle-browse-XXXXXX";
  // mkdtemp writes the folder's real name over the X characters in the string itself. The path
  // below must therefore be built after this call.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  std::filesystem::create_directory(folder / "Pictures");
  const SheetHandle sheet = dialogs.openSheet(twoPages(), owner, true);

  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "chosen" : "cancelled");
    QString title;
    QString startedIn;
    bool directories = false;
    // browseForFolder blocks like a modal sheet, so the browser is inspected and answered from a
    // timer set beforehand. Its properties are copied to locals here and compared once the call
    // has returned.
    QTimer::singleShot(0, [&] {
      auto* browser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(browser, nullptr);
      title = browser->windowTitle();
      startedIn = browser->directory().absolutePath();
      directories = browser->fileMode() == QFileDialog::Directory &&
                    browser->testOption(QFileDialog::ShowDirsOnly);
      if (!accept) {
        browser->reject();
        return;
      }
      // No entry is selected: moving into Pictures and accepting chooses that folder itself, which
      // differs from the starting folder, so an answer that merely echoed the start would fail.
      browser->setDirectory(QString::fromStdString((folder / "Pictures").string()));
      static_cast<QDialog*>(browser)->accept();  // its own accept, through the public one
    });
    const std::optional<std::string> chosen =
        dialogs.browseForFolder({sheet, 0}, "Please Choose the Pictures Folder", folder.string());
    EXPECT_EQ(title, "Please Choose the Pictures Folder");
    EXPECT_EQ(startedIn.toStdString(), folder.string());
    EXPECT_TRUE(directories);
    if (accept) {
      EXPECT_EQ(chosen, (folder / "Pictures").string());
    } else {
      EXPECT_FALSE(chosen);
    }
  }
  dialogs.destroySheet(sheet);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace marivelle::platform
