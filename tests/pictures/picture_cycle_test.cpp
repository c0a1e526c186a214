#include "pictures/picture_cycle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>


namespace marivelle::pictures {
namespace {

// Every picture is one colour, numbered by its name, so the fade pictures tell which files
// are shown. Built-in pictures are numbered by their resource id.
std::uint8_t colourOf(const PictureSource& source) {
  if (source.path.empty()) return static_cast<std::uint8_t>(source.bytes.size());
  return static_cast<std::uint8_t>(std::stoi(source.path.substr(source.path.rfind('/') + 1)));
}

struct Harness {
  static constexpr int kWidth = 24, kHeight = 16;
  settings::Settings settings;
  PictureCatalogue catalogue;
  std::mutex loadsMutex;
  std::vector<std::string> loads;  // every source decoded, in order
  std::atomic<int> loaderDelay{0};  // busy work per load, to vary the interleavings
  std::vector<std::uint8_t> builtIn109 = std::vector<std::uint8_t>(109);
  std::vector<std::uint8_t> builtIn110 = std::vector<std::uint8_t>(110);
  std::set<int> broken;  // the pictures that do not decode, by number
  PictureCycle cycle{settings, catalogue,
                     [this](const PictureSource& source, PictureImage& target) {
                       std::atomic<int> busy{0};
                       for (int i = 0, n = loaderDelay.load(); i < n; ++i) busy.fetch_add(1, std::memory_order_relaxed);
                       {
                         std::lock_guard lock(loadsMutex);
                         loads.push_back(source.path.empty() ? std::to_string(source.bytes.size()) : source.path);
                       }
                       if (!source.path.empty() && broken.count(colourOf(source))) {
                         for (int y = 0; y < target.height; ++y)
                           std::fill(target.row(y), target.row(y) + 4 * target.width, 0xEE);
                         return false;
                       }
                       for (int y = 0; y < target.height; ++y)
                         std::fill(target.row(y), target.row(y) + 4 * target.width, colourOf(source));
                       return true;
                     },
                     [this](int id) {
                       return std::span<const std::uint8_t>(id == 109 ? builtIn109 : builtIn110);
                     }};

  SceneLocks& locks = cycle.locks();

  explicit Harness(int pictures) {
    for (int i = 0; i < pictures; ++i) catalogue.pictureList.push_back("/pictures/" + std::to_string(i + 1));
    catalogue.usingBuiltIns = pictures == 0;
  }
  // What CreateVolatileResources does with the pictures, and the frames that hold still
  // until the first pair is in.
  void restore() {
    cycle.resetCountdown();
    if (!cycle.loadFirstPictures(kWidth, kHeight)) {
      cycle.loadBuiltInPictures(kWidth, kHeight);
      catalogue.usingBuiltIns = true;
    }
    cycle.waitForLoader();
    EXPECT_TRUE(cycle.picturesReady());
  }
  // The picture-change and fade steps of one frame.
  void frame(float dt) {
    cycle.updatePictureChange(dt);
    cycle.advanceFade();
  }
  int shownFrom() const { return cycle.fadePair().from.pixels.at(0); }
  int shownTo() const { return cycle.fadePair().to.pixels.at(0); }
};

// Runs frames until the next install; returns how many it took.
int framesUntilInstall(Harness& h, float dt, int limit = 5000) {
  for (int n = 1; n <= limit; ++n) {
    const bool pendingBefore = h.cycle.changePending();
    h.frame(dt);
    if (pendingBefore && !h.cycle.changePending()) return n;
  }
  return -1;
}

TEST(PictureCycle, PicturesAreShownInCatalogueOrderFromTheIndex) {
  Harness h(3);
  h.cycle.setWaitForLoads(true);
  h.catalogue.pictureIndex = 1;
  h.restore();
  EXPECT_EQ(h.shownFrom(), 2);
  EXPECT_EQ(h.shownTo(), 3);
  EXPECT_EQ(h.catalogue.pictureIndex, 2u) << "the index names the picture in stagedNext";
  std::vector<std::pair<int, int>> shown;
  for (int change = 0; change < 4; ++change) {
    ASSERT_GT(framesUntilInstall(h, 0.5f), 0);
    EXPECT_EQ(h.cycle.fadeLevel(), 1) << "the install frame is already at level 1";
    shown.emplace_back(h.shownFrom(), h.shownTo());
  }
  EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{3, 1}, {1, 2}, {2, 3}, {3, 1}}));
}

TEST(PictureCycle, AFileThatDoesNotShowIsPassedOverForTheNextWhereverItStands) {
  // Four files, some of which do not decode; from the first pair on, what each change shows.
  struct Case {
    const char* what;
    std::set<int> broken;
    std::pair<int, int> firstPair;
    std::vector<int> changes;
  };
  const Case cases[] = {
      {"none", {}, {1, 2}, {3, 4, 1, 2}},
      {"the first", {1}, {2, 3}, {4, 2, 3, 4}},
      {"the second", {2}, {1, 3}, {4, 1, 3, 4}},
      {"the last", {4}, {1, 2}, {3, 1, 2, 3}},
      {"two in a row", {1, 2}, {3, 4}, {3, 4, 3}},
      {"all but one", {2, 3, 4}, {1, 1}, {1, 1}},
      {"all", {1, 2, 3, 4}, {109, 110}, {109, 110, 109}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h(4);
    h.broken = c.broken;
    h.cycle.setWaitForLoads(true);
    h.restore();
    EXPECT_EQ(std::make_pair(h.shownFrom(), h.shownTo()), c.firstPair);
    std::vector<int> shown;
    for (std::size_t change = 0; change < c.changes.size(); ++change) {
      h.loads.clear();
      ASSERT_GT(framesUntilInstall(h, 1.0f), 0);
      shown.push_back(h.shownTo());
      // Each file at most once a change, and a built-in picture only after every file.
      EXPECT_LE(h.loads.size(), c.broken.size() == 4 ? 5u : 4u);
      EXPECT_EQ(std::set<std::string>(h.loads.begin(), h.loads.end()).size(), h.loads.size());
    }
    EXPECT_EQ(shown, c.changes);
    EXPECT_FALSE(h.catalogue.usingBuiltIns) << "the folder is tried again at every change";
  }
}

TEST(PictureCycle, AChangedFolderIsFollowedFromThePictureShown) {
  // The catalogue is rebuilt between the request and the load: the load goes on from where
  // the picture shown stands in the new list.
  Harness h(3);
  h.cycle.setWaitForLoads(true);
  h.restore();  // 1 fades into 2
  for (int i = 0; i < 300; ++i) h.frame(0.01f);
  {
    std::lock_guard scene(h.locks.sceneLock);
    h.catalogue.pictureList = {"/pictures/1", "/pictures/2", "/pictures/4", "/pictures/5"};
    h.catalogue.pictureIndex = 1;  // 2, as a refresh leaves it: 3 went, 4 and 5 came
  }
  ASSERT_GT(framesUntilInstall(h, 1.0f), 0);
  EXPECT_EQ(h.shownTo(), 4);
  EXPECT_EQ(h.catalogue.pictureIndex, 2u);
  ASSERT_GT(framesUntilInstall(h, 1.0f), 0);
  EXPECT_EQ(h.shownTo(), 5);
}

TEST(PictureCycle, OnePictureFadesIntoItselfAndIsReloadedAtEveryChange) {
  Harness h(1);
  h.cycle.setWaitForLoads(true);
  h.restore();
  EXPECT_EQ(h.shownFrom(), 1);
  EXPECT_EQ(h.shownTo(), 1);
  for (int change = 0; change < 3; ++change) ASSERT_GT(framesUntilInstall(h, 1.0f), 0);
  EXPECT_EQ(h.loads, (std::vector<std::string>{"/pictures/1", "/pictures/1", "/pictures/1", "/pictures/1"}));
}

TEST(PictureCycle, BuiltInPicturesAlternateWithoutALoader) {
  Harness h(0);
  h.restore();
  EXPECT_TRUE(h.catalogue.usingBuiltIns);
  EXPECT_EQ(h.shownFrom(), 109);
  EXPECT_EQ(h.shownTo(), 110);
  std::vector<std::pair<int, int>> shown;
  for (int change = 0; change < 3; ++change) {
    ASSERT_GT(framesUntilInstall(h, 1.0f), 0);
    shown.emplace_back(h.shownFrom(), h.shownTo());
  }
  EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{110, 109}, {109, 110}, {110, 109}}));
  EXPECT_EQ(h.loads.size(), 2u) << "only the first pair was decoded";
}

TEST(PictureCycle, TheFirstFadeRunsAtOnceAndAChangeWaitsForTheFadeAndTheInterval) {
  Harness h(2);
  h.cycle.setWaitForLoads(true);
  h.settings.pictureChangeInterval = 2;
  h.restore();
  // Level 0 at the start: the first picture fades into the second over 255 frames; then the
  // two seconds run out (the countdown ran all along), a request goes out, the next frame
  // installs.
  int frames = framesUntilInstall(h, 0.1f);
  EXPECT_EQ(frames, 255 + 1 + 1);

  struct Case {
    int interval;
    float dt;
    int expectedFrames;  // from one install to the next
  };
  const Case cases[] = {
      {0, 0.01f, 254 + 1 + 1},  // due as soon as each fade is over
      {3, 1.0f, 254 + 1 + 1},   // the fade outlasts the interval
      {300, 1.0f, 300 + 1},     // the interval outlasts the fade: due when it runs out
  };
  for (const Case& c : cases) {
    h.settings.pictureChangeInterval = c.interval;
    ASSERT_GT(framesUntilInstall(h, c.dt), 0);  // settles the countdown on the new interval
    EXPECT_EQ(framesUntilInstall(h, c.dt), c.expectedFrames) << "interval " << c.interval;
  }
}

TEST(PictureCycle, ShorteningTheIntervalBelowTheTimeLeftMakesTheChangeDue) {
  Harness h(2);
  h.cycle.setWaitForLoads(true);
  h.settings.pictureChangeInterval = 300;
  h.restore();
  for (int i = 0; i < 300; ++i) h.frame(0.01f);  // the fade is over, 297 s left
  EXPECT_EQ(h.cycle.fadeLevel(), 255);
  EXPECT_FALSE(h.cycle.changePending());
  h.settings.pictureChangeInterval = 10;  // applied on the Display page
  h.frame(0.01f);
  EXPECT_TRUE(h.cycle.changePending());
}

TEST(PictureCycle, ARecreationStartsFromTheIndexAndKeepsTheFade) {
  Harness h(4);
  h.cycle.setWaitForLoads(true);
  h.restore();
  for (int i = 0; i < 100; ++i) h.frame(0.01f);
  const std::uint8_t level = h.cycle.fadeLevel();
  h.cycle.releasePictures();  // a device reset
  EXPECT_TRUE(h.cycle.fadePair().from.empty());
  h.restore();
  EXPECT_EQ(h.cycle.fadeLevel(), level);
  EXPECT_EQ(h.shownFrom(), 2);
  EXPECT_EQ(h.shownTo(), 3);
}

TEST(PictureCycle, AFolderEmptiedWhileALoadWaitsKeepsThePairAlternating) {
  Harness h(2);
  h.restore();
  for (int i = 0; i < 300; ++i) h.frame(1.0f);
  h.cycle.waitForLoader();
  // Hold the scene so the requested loader cannot run, then empty the catalogue under it.
  {
    std::lock_guard scene(h.locks.sceneLock);
    h.cycle.requestNextPicture();
    h.catalogue.pictureList.clear();
    h.catalogue.usingBuiltIns = true;
  }
  h.cycle.waitForLoader();
  EXPECT_TRUE(h.cycle.pictureReady());
  EXPECT_FALSE(h.cycle.stagedNext().empty());
}

// The shutdown of a running program: DestroyDeviceResources takes sceneLock and sets
// quitting, the pictures are freed, ReleaseScene lets go of the lock and waits for the
// loader. Whatever the loader was doing, this must finish, and nothing may touch a freed
// picture (ThreadSanitizer and AddressSanitizer builds check that).
TEST(PictureCycle, ExitWhileALoadRunsAlwaysFinishes) {
  std::mt19937 random(5);
  for (int run = 0; run < 150; ++run) {
    Harness h(3);
    h.restore();
    h.loaderDelay = static_cast<int>(random() % 20000);
    h.cycle.requestNextPicture();
    for (int spin = static_cast<int>(random() % 3000); spin > 0; --spin) std::this_thread::yield();
    {
      std::lock_guard scene(h.locks.sceneLock);
      h.cycle.setQuitting();
      h.cycle.releasePictures();
    }
    h.cycle.waitForLoader();
    h.cycle.requestNextPicture();  // refused now: no loader starts after quitting
    h.cycle.waitForLoader();
    EXPECT_TRUE(h.cycle.fadePair().from.empty());
  }
}

TEST(PictureCycle, ARecreationWhileALoadRunsWaitsForIt) {
  std::mt19937 random(9);
  Harness h(3);
  h.restore();
  for (int run = 0; run < 150; ++run) {
    h.loaderDelay = static_cast<int>(random() % 20000);
    h.cycle.requestNextPicture();
    for (int spin = static_cast<int>(random() % 3000); spin > 0; --spin) std::this_thread::yield();
    h.cycle.releasePictures();
    h.restore();
    ASSERT_EQ(h.cycle.fadePair().from.pixels.size(), std::size_t(picturePitchFor(Harness::kWidth)) * Harness::kHeight);
    ASSERT_EQ(h.cycle.stagedNext().pixels.size(), h.cycle.fadePair().from.pixels.size());
  }
}

// A decode that takes as long as it is allowed to: it ends only when told to stop, or
// after a minute, which no test should ever see.
struct SlowDecodes {
  std::atomic<int> started{0};
  std::atomic<bool> sawCancel{false};
  std::atomic<bool> release{false};
  PictureCycle::Loader loader() {
    return [this](const PictureSource& source, PictureImage& target) {
      ++started;
      const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (!(source.cancel && source.cancel->load()) && !release.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (source.cancel && source.cancel->load()) sawCancel = true;
      for (int y = 0; y < target.height; ++y) std::fill(target.row(y), target.row(y) + 4 * target.width, 7);
      return true;
    };
  }
};

struct SlowHarness {
  settings::Settings settings;
  PictureCatalogue catalogue;
  SlowDecodes decodes;
  PictureCycle cycle{settings, catalogue, decodes.loader(), [](int) { return std::span<const std::uint8_t>(); }};
  SlowHarness() {
    for (const char* name : {"/a", "/b", "/c"}) catalogue.pictureList.push_back(name);
  }
  void waitUntilDecoding(int count) {
    for (int i = 0; i < 60000 && decodes.started.load() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(decodes.started.load(), count) << "the decode never began";
  }
  // The shutdown as the application runs it.
  void shutDown() {
    {
      std::lock_guard scene(cycle.locks().sceneLock);
      cycle.setQuitting();
      cycle.releasePictures();
    }
    cycle.waitForLoader();
  }
};

TEST(PictureCycle, TheFirstPairIsDecodedWhileTheProgramGoesOnAndAQuitStopsIt) {
  SlowHarness h;
  ASSERT_TRUE(h.cycle.loadFirstPictures(24, 16)) << "returns at once";
  EXPECT_FALSE(h.cycle.picturesReady());
  h.waitUntilDecoding(1);
  EXPECT_FALSE(h.cycle.picturesReady());
  h.shutDown();
  EXPECT_TRUE(h.decodes.sawCancel.load()) << "the decode was told to stop, not waited out";
  EXPECT_TRUE(h.cycle.fadePair().from.empty()) << "nothing handed over after the quit";
}

TEST(PictureCycle, NeitherTheSceneLockNorTheShutdownWaitsForADecode) {
  SlowHarness h;
  ASSERT_TRUE(h.cycle.loadFirstPictures(24, 16));
  h.decodes.release = true;  // the first pair decodes at once
  h.cycle.waitForLoader();
  ASSERT_TRUE(h.cycle.picturesReady());
  h.decodes.release = false;
  const int before = h.decodes.started.load();
  h.cycle.requestNextPicture();
  h.waitUntilDecoding(before + 1);
  // What the mode switch and the catalogue rebuild do: take the scene lock, while the
  // decode goes on.
  EXPECT_TRUE(h.cycle.locks().sceneLock.try_lock());
  h.cycle.locks().sceneLock.unlock();
  EXPECT_FALSE(h.cycle.pictureReady());
  h.shutDown();
  EXPECT_TRUE(h.decodes.sawCancel.load());
  EXPECT_TRUE(h.cycle.stagedNext().empty()) << "the stopped decode handed nothing over";
}

TEST(PictureCycle, ARecreationStopsARunningDecodeAndLoadsThePairAnew) {
  SlowHarness h;
  ASSERT_TRUE(h.cycle.loadFirstPictures(24, 16));
  h.waitUntilDecoding(1);
  h.cycle.releasePictures();  // a device reset while the first pair decodes
  EXPECT_TRUE(h.decodes.sawCancel.load());
  h.decodes.release = true;
  ASSERT_TRUE(h.cycle.loadFirstPictures(32, 20));
  h.cycle.waitForLoader();
  ASSERT_TRUE(h.cycle.picturesReady());
  EXPECT_EQ(h.cycle.fadePair().from.width, 32);
  EXPECT_EQ(h.cycle.fadePair().from.pixels.at(0), 7);
  EXPECT_EQ(h.cycle.stagedNext().pixels.size(), h.cycle.fadePair().to.pixels.size());
}

}  // namespace
}  // namespace marivelle::pictures
