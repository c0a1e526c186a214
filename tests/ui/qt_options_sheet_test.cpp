// The options sheet as the user sees it: the program's pages on the real Qt toolkit (Qt's
// offscreen platform), run for the options alone, played with QTest, and what OK leaves
// in the store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/in_memory_platform.h"
#include "app/ripple_app.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_property_sheet.h"
#include "platform/qt/qt_window_system.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "ui/display_page.h"
#include "ui/options_sheet.h"
#include "ui/water_page.h"

namespace marivelle::ui {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Drives the options dialog with mouse clicks and key presses, then compares the in-memory
// registry with what the dialog should have written. A test seeds values with store, gives
// runForOptions a list of steps, and reads the outcome with stored once that returns. The steps
// run from a timer while app->Execute blocks the test body, so the last step has to close the
// sheet with OK or Cancel. The layout test uses the same runner, but measures the geometry of the
// created pages instead of stored values.
Bytes int32Bytes(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
          static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
}

// The sheet that is up, whatever is above it.
platform::PropertySheet* openSheet() {
  // The sheet is a window of its own, so a search of the top-level widgets reaches it without any
  // pointer from the program. A hidden sheet counts as none.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* sheet = dynamic_cast<platform::PropertySheet*>(w);
        sheet != nullptr && sheet->isVisible())
      return sheet;
  // Not shown yet or already closed: the timer in runForOptions takes null as a reason to wait for
  // its next tick.
  return nullptr;
}

// Gives null when the sheet returns null or when the control is of another widget class than T.
// The tests that dereference the result at once depend on the page having been created and on the
// id belonging to that class.
template <typename T>
T* control(platform::PropertySheet& sheet, int page, int id) {
  return dynamic_cast<T*>(sheet.control(page, id));
}

// Clicks the middle of the tab, in the tab bar's own coordinates, rather than setting the index,
// so the page change takes the path a user's click takes. Steps that need the new page check
// pageCreated before touching its controls.
void clickTab(platform::PropertySheet& sheet, int index) {
  QTabBar* bar = sheet.tabs()->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

// Aims 6 pixels from the left edge at half height, where the tick mark is drawn. The middle of the
// widget can be empty space when the box is wider than its text, and a click there need not toggle
// it.
void clickBox(QCheckBox* box) {
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// The button is looked up by its standard role, so the test doesn't depend on its caption or
// place. The role must be one the sheet offers, which is OK or Cancel.
void click(platform::PropertySheet& sheet, QDialogButtonBox::StandardButton which) {
  QTest::mouseClick(sheet.buttons()->button(which), Qt::LeftButton);
}

// Holds one run of the program: the platform whose registry outlives the sheet, the Qt dialogs,
// and the application. Members are destroyed in reverse order of declaration, so app goes first,
// while the services and dialogs it was built on still exist. Keep that order when adding members.
class QtOptionsSheetTest : public ::testing::Test {
 protected:
  using Step = std::function<bool(platform::PropertySheet& sheet)>;

  // Call it before runForOptions, so that the value is there when the program starts. It writes
  // binary values only, which suits numbers and switches but not the picture folder, which is kept
  // as text.
  void store(const char* name, Bytes bytes) {
    platform.registry.createKey(settings::kRegistryKeyPath);
    platform.registry.setValue(settings::kRegistryKeyPath, name, platform::kRegBinary, bytes);
  }
  // Returns the raw bytes, or nullopt when there is no such value. EXPECT_FALSE(stored(...))
  // therefore asks whether the value exists at all: a stored byte of 0 would still count as
  // present.
  std::optional<Bytes> stored(std::string_view name) {
    platform::RegValue v;
    if (platform.registry.getValue(settings::kRegistryKeyPath, name, &v) != platform::kRegOk)
      return std::nullopt;
    return v.data;
  }

  // Runs the program for its options; while the sheet is up, the steps run one after
  // another from Qt's loop, each tried again every few milliseconds until it holds (ten
  // seconds at most, after which the sheet is cancelled and the test fails).
  void runForOptions(std::vector<Step> steps) {
    services = std::make_unique<frame::PlatformServices>(platform.services("marivelle /c"));
    // Replaced before RippleApp is built from the services. The registry stays the one in
    // platform, which is why store and stored see what the program sees.
    services->dialogs = &dialogs;
    app = std::make_unique<app::RippleApp>(*services);
    // On failure this leaves only runForOptions; the test body goes on to its own checks after the
    // call.
    ASSERT_FALSE(gfx::failed(app->Startup()));
    // Index of the step that has yet to hold. The timer's lambda captures it, the steps and the
    // deadline by reference, which works because Execute returns before these locals end.
    std::size_t next = 0;
    // One deadline for the whole run, not one per step. The steady clock keeps it independent of
    // changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      platform::PropertySheet* sheet = openSheet();
      if (sheet == nullptr) return;
      // Execute would not return while the sheet stays up, so a step that never holds must end in
      // closing it. The timer stops first, so no later tick can add the same failure again.
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "step " << next << " never held";
        timer.stop();
        sheet->reject();
        return;
      }
      // At most one step runs per tick, so Qt can deliver the events one step caused before the
      // next looks for their effect. A step that returns false is run again from its beginning, so
      // it must test what it waits for before it clicks or expects anything.
      if (next < steps.size() && steps[next](*sheet)) ++next;
    });
    timer.start();
    // Blocks until the sheet is closed. The exit code is 0 after OK and after Cancel alike.
    EXPECT_EQ(app->Execute(), 0);
    // Without this, a sheet that closed early would skip the remaining steps, and their
    // expectations, without a sound.
    EXPECT_EQ(next, steps.size()) << "the sheet closed before every step ran";
  }

  app::InMemoryPlatform platform{320, 240};
  platform::QtWindowSystem qtWindows;
  platform::QtDialogs dialogs{qtWindows};
  std::unique_ptr<frame::PlatformServices> services;
  std::unique_ptr<app::RippleApp> app;
};

// Walks through the tabs from left to right. A page is built only when it is first shown, so each
// later step starts by waiting for pageCreated, and the Display page is checked to be missing just
// before its tab is clicked.
TEST_F(QtOptionsSheetTest, ThreeTabsInOrderAndEverySliderWhereTheSettingsHaveIt) {
  store("Rain Density", int32Bytes(37));
  store("Kuan Du", int32Bytes(20));
  store("Overlay Color Blue", {99});
  // Checks each slider against two sources: its limits against the settings' field table, its
  // position and label against the running program's settings. A missing control is reported and
  // skipped, so the rest of the page is still checked.
  const auto slidersAsSettings = [this](platform::PropertySheet& sheet, int page,
                                        const SliderBinding* bindings, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const SliderBinding& b = bindings[i];
      SCOPED_TRACE(std::string(b.valueName));
      // The binding and the field are matched by the stored value's name, the one key both tables
      // share.
      const settings::SettingField& field = boundField(b.valueName);
      const QSlider* slider = control<QSlider>(sheet, page, b.slider);
      const QLabel* value = control<QLabel>(sheet, page, b.valueLabel);
      if (slider == nullptr || value == nullptr) {
        ADD_FAILURE() << "no slider " << b.slider << " with its value label";
        continue;
      }
      EXPECT_EQ(slider->minimum(), field.minimum);
      EXPECT_EQ(slider->maximum(), field.maximum);
      EXPECT_EQ(slider->value(), field.get(app->settings));
      EXPECT_EQ(value->text().toStdString(), std::to_string(field.get(app->settings)));
    }
  };
  runForOptions({
      [&](platform::PropertySheet& sheet) {
        EXPECT_EQ(sheet.windowTitle().toStdString(), kSheetCaption);
        EXPECT_EQ(sheet.tabs()->count(), 3);
        EXPECT_EQ(sheet.tabs()->tabText(0), "Water");
        EXPECT_EQ(sheet.tabs()->tabText(1), "Display");
        EXPECT_EQ(sheet.tabs()->tabText(2), "Help");
        EXPECT_EQ(sheet.tabs()->currentIndex(), 0);
        EXPECT_EQ(sheet.buttons()->standardButtons(),
                  QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        slidersAsSettings(sheet, kWaterPage, kWaterSliders.data(), kWaterSliders.size());
        // The fixed numbers tie the sliders to the seeded bytes. The comparison above would hold
        // just as well if the program had ignored the store and shown its defaults.
        EXPECT_EQ(control<QSlider>(sheet, kWaterPage, water_controls::kRainDensity)->value(), 37);
        EXPECT_EQ(control<QSlider>(sheet, kWaterPage, water_controls::kRainDensity)->tickInterval(),
                  10);
        EXPECT_EQ(control<QSlider>(sheet, kWaterPage, water_controls::kWaveWidth)->value(), 20);
        EXPECT_TRUE(
            control<QCheckBox>(sheet, kWaterPage, water_controls::kEnableRain)->isChecked());
        EXPECT_FALSE(sheet.pageCreated(kDisplayPage));
        clickTab(sheet, kDisplayPage);
        return true;
      },
      [&](platform::PropertySheet& sheet) {
        if (!sheet.pageCreated(kDisplayPage)) return false;
        slidersAsSettings(sheet, kDisplayPage, kDisplaySliders.data(), kDisplaySliders.size());
        EXPECT_EQ(control<QSlider>(sheet, kDisplayPage, display_controls::kBlue)->value(), 99);
        clickTab(sheet, kHelpPage);
        return true;
      },
      [&](platform::PropertySheet& sheet) {
        if (!sheet.pageCreated(kHelpPage)) return false;
        // The two labels are not looked up by id: it is enough that one label on the page carries
        // a picture and one has exactly the version text.
        bool picture = false, version = false;
        for (const QLabel* label : sheet.tabs()->widget(kHelpPage)->findChildren<QLabel*>()) {
          picture = picture || !label->pixmap().isNull();
          version = version || label->text() == "Marivelle 1.1";
        }
        EXPECT_TRUE(picture) << "the Help page shows its picture";
        EXPECT_TRUE(version);
        click(sheet, QDialogButtonBox::Cancel);
        return true;
      },
  });
  EXPECT_EQ(stored("Kuan Du"), int32Bytes(20)) << "Cancel stores nothing";
  // No value of this name was seeded, so its absence shows that nothing was written. The 20 above
  // would read the same if the untouched slider had been saved.
  EXPECT_FALSE(stored("Rain"));
}

TEST_F(QtOptionsSheetTest, MovingASliderShowsItsValueAndSetsTheFieldAndOkStoresTheWaterGroupOnly) {
  // Both point into the sheet and are used only in steps that run before OK closes it.
  QSlider* slider = nullptr;
  QLabel* value = nullptr;
  runForOptions({
      [&](platform::PropertySheet& sheet) {
        slider = control<QSlider>(sheet, kWaterPage, water_controls::kRainDensity);
        value = control<QLabel>(sheet, kWaterPage, water_controls::kRainDensityValue);
        // End goes to the maximum whatever the default is, which gives the page-down step a known
        // starting point.
        QTest::keyClick(slider, Qt::Key_End);
        return true;
      },
      [&](platform::PropertySheet&) {
        return value->text() == "100" && app->settings.rainDensity == 100;
      },
      [&](platform::PropertySheet&) {
        // A page down is a fifth of the range.
        QTest::keyClick(slider, Qt::Key_PageDown);
        return true;
      },
      [&](platform::PropertySheet&) {
        // The step is a whole number, here 19, so 100 goes down to 81. Label and field are polled
        // together, as both have to follow the slider.
        return value->text() == "81" && app->settings.rainDensity == 81;
      },
      [&](platform::PropertySheet& sheet) {
        clickBox(control<QCheckBox>(sheet, kWaterPage, water_controls::kEnableSmooth));
        click(sheet, QDialogButtonBox::Ok);
        return true;
      },
  });
  EXPECT_EQ(stored("Rain Density"), int32Bytes(81));
  EXPECT_EQ(stored("Enable Smooth"), Bytes{1});
  // No step touched this value, so finding it shows that OK writes unchanged values of the group
  // too.
  EXPECT_EQ(stored("Qiang Du"), int32Bytes(10));
  EXPECT_FALSE(stored("Overlay")) << "the Display page was never shown";
  EXPECT_FALSE(stored("Image Directory"));
}

// The colour sliders start disabled, so the steps first turn desktop mode on, wait for the red
// slider to become enabled, and only then send keys. Qt ignores key presses sent to a disabled
// widget, and pressing too early would leave the colour as it was.
TEST_F(QtOptionsSheetTest, OkOnTheDisplayPageStoresItsGroupAndTheSampleShowsTheColourAtOnce) {
  QLabel* sample = nullptr;
  runForOptions({
      [&](platform::PropertySheet& sheet) {
        clickTab(sheet, kDisplayPage);
        return true;
      },
      [&](platform::PropertySheet& sheet) {
        if (!sheet.pageCreated(kDisplayPage)) return false;
        sample = control<QLabel>(sheet, kDisplayPage, display_controls::kColourSample);
        EXPECT_FALSE(control<QSlider>(sheet, kDisplayPage, display_controls::kRed)->isEnabled())
            << "greyed out while desktop mode is off";
        clickBox(control<QCheckBox>(sheet, kDisplayPage, display_controls::kDesktopMode));
        return true;
      },
      // The colour takes keys once the page has heard of the click.
      [&](platform::PropertySheet& sheet) {
        if (!control<QSlider>(sheet, kDisplayPage, display_controls::kRed)->isEnabled())
          return false;
        // Home and End give results that don't depend on the defaults: an interval of 0, and red
        // 255, green 0 and blue 0, the pure red that the next step looks for in the sample.
        QTest::keyClick(control<QSlider>(sheet, kDisplayPage, display_controls::kChangeInterval),
                        Qt::Key_Home);
        QTest::keyClick(control<QSlider>(sheet, kDisplayPage, display_controls::kRed), Qt::Key_End);
        QTest::keyClick(control<QSlider>(sheet, kDisplayPage, display_controls::kGreen),
                        Qt::Key_Home);
        QTest::keyClick(control<QSlider>(sheet, kDisplayPage, display_controls::kBlue),
                        Qt::Key_Home);
        auto* fit = control<QComboBox>(sheet, kDisplayPage, display_controls::kPictureFit);
        EXPECT_EQ(fit->count(), 3);
        EXPECT_EQ(fit->currentText(), "Stretch");
        // End picks the last of the three choices, which is stored as 2.
        QTest::keyClick(fit, Qt::Key_End);
        EXPECT_EQ(fit->currentText(), "Fill");
        return true;
      },
      [&](platform::PropertySheet&) {
        // Two opposite corners stand for the whole sample. The last column is width - 1, so width
        // - 3 lies two pixels in, just as column 2 does on the other side.
        const QImage image = sample->grab().toImage();
        return !image.isNull() && image.pixel(2, 2) == qRgb(255, 0, 0) &&
               image.pixel(image.width() - 3, image.height() - 3) == qRgb(255, 0, 0);
      },
      [&](platform::PropertySheet& sheet) {
        // The slider already stands at 255, while the running program still holds the red of 1 it
        // started with.
        EXPECT_EQ(app->desktopTakeover.keyColour.red, 1) << "the key colour is taken only at a start";
        click(sheet, QDialogButtonBox::Ok);
        return true;
      },
  });
  EXPECT_EQ(stored("Overlay"), Bytes{1});
  EXPECT_EQ(stored("Texture Change Interval"), int32Bytes(0));
  EXPECT_EQ(stored("Overlay Color Red"), Bytes{255});
  EXPECT_EQ(stored("Overlay Color Green"), Bytes{0});
  EXPECT_EQ(stored("Texture Change"), Bytes{1});
  EXPECT_EQ(stored("Picture Fit"), Bytes{2});
  // Has to be an ASSERT, as the next line dereferences the optional.
  ASSERT_TRUE(stored("Image Directory"));
  // No step chose a folder, yet the value has its full size: the text is stored at the field's
  // width, not at its own length.
  EXPECT_EQ(stored("Image Directory")->size(), settings::kPictureFolderSize);
  EXPECT_EQ(stored("Rain"), Bytes{1}) << "the Water page, shown first, is stored as well";
}

// --- the pages' layout, as drawn in the desktop's font (the suite runs again at a scale of 2) ---

// The controls of a created page, as Qt placed them.
std::vector<QWidget*> pageControls(platform::PropertySheet& sheet, int page) {
  std::vector<QWidget*> controls;
  // Only direct children are taken, so all rectangles are in the page's coordinates and can be
  // compared. isHidden asks whether the control itself was hidden; isVisible would also be false
  // for every control on a page behind another tab.
  for (QObject* child : sheet.tabs()->widget(page)->children())
    if (auto* w = qobject_cast<QWidget*>(child); w != nullptr && !w->isHidden())
      controls.push_back(w);
  return controls;
}

// Names a widget in failure messages, for example: QCheckBox "Rain" at 12,20 80x17. The three
// casts exclude one another, and a slider or combo box, which matches none, gets empty quotes.
std::string describe(const QWidget* w) {
  QString text;
  if (const auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
  if (const auto* box = qobject_cast<const QGroupBox*>(w)) text = box->title();
  const QRect r = w->geometry();
  return std::string(w->metaObject()->className()) + " \"" + text.toStdString() + "\" at " +
         std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
         "x" + std::to_string(r.height());
}

// What a control needs to show all of its text.
int neededWidth(const QWidget* w) {
  if (const auto* label = qobject_cast<const QLabel*>(w)) {
    if (!label->pixmap().isNull()) return 0;
    return label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->margin();
  }
  // The size hint counts the tick mark, frame or arrow besides the text, which the font's measure
  // alone would leave out.
  if (qobject_cast<const QAbstractButton*>(w) != nullptr || qobject_cast<const QComboBox*>(w))
    return w->sizeHint().width();
  // Zero makes the width check pass for widgets such as sliders, which have no text to cut.
  return 0;
}

// Nothing of the page lies over anything else or out of its page or its group, each text
// is shown whole, and a caption keeps clear of the control beside it.
void expectTidy(platform::PropertySheet& sheet, int page) {
  SCOPED_TRACE("page " + std::to_string(page));
  const std::vector<QWidget*> controls = pageControls(sheet, page);
  const QRect area = sheet.tabs()->widget(page)->rect();
  // Follows the sheet's own scale, but never drops below 2 pixels, so a small font can't reduce
  // the check to nothing.
  const int gap = std::max(2, sheet.units().x(1));
  std::vector<const QGroupBox*> groups;
  for (const QWidget* w : controls)
    if (const auto* box = qobject_cast<const QGroupBox*>(w)) groups.push_back(box);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const QWidget* a = controls[i];
    SCOPED_TRACE(describe(a));
    EXPECT_TRUE(area.contains(a->geometry())) << "out of its page";
    EXPECT_GE(a->width(), neededWidth(a)) << "its text is cut";
    // Takes the smaller of the two heights, so a control whose own hint is lower than a line of
    // text is not blamed for it.
    EXPECT_GE(a->height(), std::min(a->sizeHint().height(), a->fontMetrics().height()))
        << "its text is cut";
    // Group boxes are compared only with each other. They are meant to surround other controls, so
    // the pairwise check further down would always fail for them.
    if (qobject_cast<const QGroupBox*>(a) != nullptr) {
      for (const QGroupBox* other : groups) {
        if (other == a) continue;
        EXPECT_FALSE(a->geometry().intersects(other->geometry())) << describe(other);
      }
      continue;
    }
    for (const QGroupBox* box : groups) {
      // The room inside the frame, below the title. A box of 100x60 at 0,0 with a font height of
      // 14 and a gap of 2 leaves 96x44 at 2,14. A control that touches the box at all must lie
      // wholly in that room.
      const QRect inside = box->geometry().adjusted(gap, box->fontMetrics().height(), -gap, -gap);
      if (!box->geometry().intersects(a->geometry())) continue;
      EXPECT_TRUE(inside.contains(a->geometry())) << "across the frame of " << describe(box);
    }
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      const QWidget* b = controls[j];
      if (qobject_cast<const QGroupBox*>(b) != nullptr) continue;
      const QRect ra = a->geometry(), rb = b->geometry();
      // True when the two share at least one row of pixels. Controls without a common row can't
      // overlap, whatever their columns.
      const bool sameRow = ra.top() <= rb.bottom() && rb.top() <= ra.bottom();
      if (!sameRow) continue;
      // QRect::right is the last column inside, hence the - 1. With a at 10, 20 wide, its right is
      // 29; b starting at 34 leaves 34 - 29 - 1 = 4 free pixels. The larger term belongs to the
      // actual order of the two, and an overlap comes out negative and fails.
      const int apart = std::max(rb.left() - ra.right(), ra.left() - rb.right()) - 1;
      EXPECT_GE(apart, gap) << "too close to " << describe(b);
    }
  }
}

// Each value label on its slider's row, just right of it, wide enough for the largest value.
void expectValuesBesideSliders(platform::PropertySheet& sheet, int page,
                               const SliderBinding* bindings, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const SliderBinding& b = bindings[i];
    SCOPED_TRACE(std::string(b.valueName));
    const QSlider* slider = control<QSlider>(sheet, page, b.slider);
    const QLabel* value = control<QLabel>(sheet, page, b.valueLabel);
    ASSERT_TRUE(slider != nullptr && value != nullptr);
    const QRect s = slider->geometry(), v = value->geometry();
    // The label's centre has to fall within the slider's height; their tops need not line up.
    EXPECT_GE(v.center().y(), s.top()) << describe(value) << " beside " << describe(slider);
    EXPECT_LE(v.center().y(), s.bottom()) << describe(value) << " beside " << describe(slider);
    EXPECT_GT(v.left(), s.right()) << describe(value) << " beside " << describe(slider);
    EXPECT_LE(v.left() - s.right(), sheet.units().x(12)) << "far from its slider";
    // The maximum stands for the widest text the label will have to show.
    const QString widest = QString::number(boundField(b.valueName).maximum);
    EXPECT_GE(v.width(), value->fontMetrics().horizontalAdvance(widest))
        << "cuts " << widest.toStdString();
  }
}

// Adds nothing to the fixture; its own suite name lets the layout test be selected by itself.
class QtOptionsSheetLayout : public QtOptionsSheetTest {};

TEST_F(QtOptionsSheetLayout, EveryPageIsTidyAndEveryValueStandsBesideItsSlider) {
  // MARIVELLE_SHEET_SHOTS=folder keeps a picture of every page there, to look at.
  const char* shots = std::getenv("MARIVELLE_SHEET_SHOTS");
  const auto keep = [&](platform::PropertySheet& sheet, int page) {
    if (shots == nullptr) return;
    // Puts the scale into the file name as a percentage, so runs at different scales keep separate
    // pictures: page 1 at a ratio of 2 becomes sheet-1-at-200.png.
    const std::string scale = std::to_string(qRound(sheet.devicePixelRatioF() * 100));
    const std::filesystem::path file =
        std::filesystem::path(shots) / ("sheet-" + std::to_string(page) + "-at-" + scale + ".png");
    sheet.grab().save(QString::fromStdString(file.string()));
  };
  runForOptions({
      [&](platform::PropertySheet& sheet) {
        // The sheet opens on this page, so there is nothing to wait for here, unlike in the two
        // steps that follow.
        expectTidy(sheet, kWaterPage);
        expectValuesBesideSliders(sheet, kWaterPage, kWaterSliders.data(), kWaterSliders.size());
        keep(sheet, kWaterPage);
        clickTab(sheet, kDisplayPage);
        return true;
      },
      [&](platform::PropertySheet& sheet) {
        if (!sheet.pageCreated(kDisplayPage)) return false;
        expectTidy(sheet, kDisplayPage);
        expectValuesBesideSliders(sheet, kDisplayPage, kDisplaySliders.data(),
                                  kDisplaySliders.size());
        keep(sheet, kDisplayPage);
        clickTab(sheet, kHelpPage);
        return true;
      },
      [&](platform::PropertySheet& sheet) {
        if (!sheet.pageCreated(kHelpPage)) return false;
        expectTidy(sheet, kHelpPage);
        keep(sheet, kHelpPage);
        click(sheet, QDialogButtonBox::Cancel);
        return true;
      },
  });
}

}  // namespace
}  // namespace marivelle::ui
