/*
 * Checks how a folder on disk becomes a sorted list of picture paths with an index into it, using
 * real temporary folders. Building alone fills the list and decides between it and the built-in
 * pictures; rebuilding also moves the index to the last entry; refreshing lists again and keeps
 * the place in the sequence. The index names the picture prepared last, so the next one shown is
 * the entry after it, wrapping to the first. Separate tests cover the ordering of names, the
 * timing of a repeated listing, and the settings text that triggers a rebuild.
 */
#include "pictures/catalogue.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pictures/folder_refresh.h"
#include "pictures/natural_order.h"
#include "settings/settings.h"

namespace marivelle::pictures {
namespace {

namespace fs = std::filesystem;

class Folder {
 public:
  Folder() {
    // mkdtemp overwrites the six X's in place, so this must be a modifiable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/marivelle-catalogue-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  // Removes recursively, because some tests create directories inside the folder.
  ~Folder() { fs::remove_all(path_); }
  std::string path() const { return path_.string(); }
  // The temporary stream is closed at the end of the statement, so the file is on disk before the
  // next listing.
  void touch(const std::string& name) const { std::ofstream(path_ / name) << "x"; }
  // The names of the folder in the order the system lists them.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
    return names;
  }

 private:
  fs::path path_;
};

TEST(Catalogue, MatchingIsADotAndThreeLettersInAnyCase) {
  struct Case {
    const char* name;
    bool matches;
  };
  // Only the last four characters count: ".jpg" needs no stem and "a..jpg" passes, while "a.jpeg"
  // ends in "jpeg" and fails for want of the dot.
  const Case cases[] = {{"a.jpg", true},   {"A.JPG", true},   {"b.JpG", true},    {".jpg", true},
                        {"a.jpeg", false}, {"ajpg", false},   {"a.jpg.txt", false}, {"a.jp", false},
                        {"jpg", false},    {"a..jpg", true},  {"a jpg", false}};
  for (const Case& c : cases) EXPECT_EQ(matchesPattern(c.name, "jpg"), c.matches) << c.name;
}

TEST(Catalogue, EveryKindInTheOrderFileManagersShow) {
  Folder folder;
  for (const char* name : {"b.png", "a.bmp", "x.BMP", "photo.jpeg", "notes.txt", "c.Jpg", "d.tga",
                           "e.dds", "f.dib", "g.jpg.bak", "noext", "10.png", "2.png", "B.tga"})
    folder.touch(name);
  fs::create_directory(folder.path() + "/sub.png");  // taken as it is: nothing is checked

  PictureCatalogue catalogue;
  // Neither 0 nor the last index of the eleven entries below, so a reset and a move to the end
  // would both show.
  catalogue.pictureIndex = 3;
  buildCatalogue(catalogue, folder.path());

  std::vector<std::string> expected;
  // Of the fourteen files, photo.jpeg, notes.txt, g.jpg.bak and noext drop out. b.png precedes
  // B.tga because the letters tie without case and p comes before t.
  for (const char* name : {"2.png", "10.png", "a.bmp", "b.png", "B.tga", "c.Jpg", "d.tga", "e.dds",
                           "f.dib", "sub.png", "x.BMP"})
    expected.push_back(folder.path() + "/" + name);
  EXPECT_EQ(catalogue.pictureList, expected);
  EXPECT_FALSE(catalogue.usingBuiltIns);
  EXPECT_EQ(catalogue.pictureIndex, 3u) << "building leaves the index alone";
}

// The long digit strings exceed 64 bits, so numbers cannot be compared by converting them to an
// integer. The last list needs bytes compared as unsigned: 0xC3 must come after 'z'.
TEST(NaturalOrder, LettersWithoutCaseAndNumbersByValue) {
  // Each list is in order; every pair of it is compared both ways.
  const std::vector<std::vector<std::string_view>> lists = {
      {"1.png", "2.png", "10.png", "11.png", "100.png"},
      {"img_9.jpg", "IMG_10.jpg", "img_10a.jpg", "img_11.jpg"},
      {"a.png", "B.png", "c.png", "D.png"},
      {"photo 2 (1).jpg", "photo 2 (2).jpg", "photo 2 (10).jpg", "photo 10.jpg"},
      {"7.png", "07.png", "007.png", "8.png"},  // the same number: fewer zeros first
      {"A.png", "a.png"},                       // the same but for case: still one order
      {"x", "x1", "x1y", "x2"},
      {"99999999999999999999998", "99999999999999999999999", "100000000000000000000000"},
      {"z.png", "\xc3\xa9t\xc3\xa9.png"},  // bytes beyond ASCII as they are
  };
  for (const auto& list : lists)
    for (std::size_t i = 0; i < list.size(); ++i)
      for (std::size_t j = 0; j < list.size(); ++j) {
        // The sign the positions call for: i = 2, j = 0 gives 1, the reverse gives -1, and an
        // entry against itself gives 0.
        const int want = (i > j) - (i < j);
        EXPECT_EQ((naturalCompare(list[i], list[j]) > 0) - (naturalCompare(list[i], list[j]) < 0), want)
            << list[i] << " against " << list[j];
      }
}

TEST(Catalogue, TheFolderTextIsUsedAsStored) {
  Folder folder;
  folder.touch("a.bmp");
  PictureCatalogue catalogue;
  buildCatalogue(catalogue, folder.path() + "/");
  ASSERT_EQ(catalogue.pictureList.size(), 1u);
  // The join adds a slash without looking for one, hence the double slash.
  EXPECT_EQ(catalogue.pictureList[0], folder.path() + "//a.bmp");
}

TEST(Catalogue, NothingToListGivesTheBuiltInPictures) {
  Folder empty;
  for (const std::string& folder : {std::string(), std::string("/nonexistent/marivelle"), empty.path()}) {
    PictureCatalogue catalogue;
    // A stale entry, so that a build which returns early without clearing the list fails here.
    catalogue.pictureList = {"left over"};
    buildCatalogue(catalogue, folder);
    EXPECT_TRUE(catalogue.pictureList.empty()) << folder;
    EXPECT_TRUE(catalogue.usingBuiltIns) << folder;
  }
}

TEST(Catalogue, RebuildPutsTheIndexOnTheLastEntry) {
  Folder five;
  for (const char* name : {"1.png", "2.png", "3.jpg", "4.bmp", "5.tga"}) five.touch(name);
  PictureCatalogue catalogue;
  rebuildCatalogue(catalogue, five.path());
  EXPECT_EQ(catalogue.pictureList.size(), 5u);
  EXPECT_EQ(catalogue.pictureIndex, 4u) << "so the next change shows the first of the five";

  Folder none;
  rebuildCatalogue(catalogue, none.path());
  // An empty list has no last entry; the index must fall back to 0 rather than to an unsigned 0 -
  // 1.
  EXPECT_EQ(catalogue.pictureIndex, 0u);
  EXPECT_TRUE(catalogue.usingBuiltIns);
}

TEST(Catalogue, ARefreshKeepsThePlaceOfThePicturePreparedLast) {
  Folder folder;
  for (const char* name : {"a.png", "b.png", "c.png"}) folder.touch(name);
  PictureCatalogue catalogue;
  rebuildCatalogue(catalogue, folder.path());
  const std::uint32_t generation = catalogue.folderGeneration;
  catalogue.pictureIndex = 1;  // b
  // Looks the entry up at each call, so it follows the refreshed list; the list must not be empty.
  const auto prepared = [&] { return fs::path(catalogue.pictureList[catalogue.pictureIndex]).filename(); };

  struct Step {
    std::vector<const char*> add, remove;
    const char* prepared;  // the entry the index names afterwards
  };
  // The steps build on each other. From a, b, c with index 1, the first gives a, ab, b, c, d with
  // index 2; the second a, ab, c, d with index 1; the third c, d with index 1.
  const Step steps[] = {
      {{"ab.png", "d.png"}, {}, "b.png"},  // added before and after it
      {{}, {"b.png"}, "ab.png"},           // gone: the next change shows c, which followed it
      {{}, {"a.png", "ab.png"}, "d.png"},  // nothing before it now: the last, so c comes next
  };
  for (const Step& step : steps) {
    for (const char* name : step.add) folder.touch(name);
    for (const char* name : step.remove) fs::remove(folder.path() + "/" + name);
    EXPECT_TRUE(refreshCatalogue(catalogue, folder.path()));
    EXPECT_EQ(prepared(), step.prepared);
  }
  EXPECT_FALSE(refreshCatalogue(catalogue, folder.path())) << "nothing changed";
  EXPECT_EQ(catalogue.folderGeneration, generation) << "the same folder";

  for (const char* name : {"c.png", "d.png"}) fs::remove(folder.path() + "/" + name);
  EXPECT_TRUE(refreshCatalogue(catalogue, folder.path()));
  EXPECT_TRUE(catalogue.usingBuiltIns);
  EXPECT_EQ(catalogue.pictureIndex, 0u);
  // The list becomes x, y, so the index has to land on y for x to be shown next.
  for (const char* name : {"y.png", "x.png"}) folder.touch(name);
  EXPECT_TRUE(refreshCatalogue(catalogue, folder.path()));
  EXPECT_FALSE(catalogue.usingBuiltIns);
  EXPECT_EQ(prepared(), "y.png") << "from nothing, the first entry is the next one shown";
}

TEST(FolderRefresh, ListsAgainOnceTheChangesSettleOrAtTheLatestAfterTwoSeconds) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, std::uint64_t>> polls;  // (time, changes counted)
    std::vector<double> due;                              // the times it says to list again
  };
  // A listing is due half a second after the count last changed: in the burst that was at 1.4, so
  // 1.8 is too early and 1.9 is due. Under steady changes from 1 on, 2.8 is 1.8 seconds in and 3.1
  // is the first poll past two. When the clock jumps back to 3, the wait starts afresh there.
  const Case cases[] = {
      {"nothing changes", {{0, 0}, {5, 0}}, {}},
      {"one change", {{1, 1}, {1.4, 1}, {1.5, 1}, {1.6, 1}, {3, 1}}, {1.5}},
      {"a burst is one listing", {{1, 1}, {1.2, 5}, {1.4, 9}, {1.8, 9}, {1.9, 9}}, {1.9}},
      {"changes that never rest wait two seconds at most",
       {{1, 1}, {1.3, 2}, {1.6, 3}, {1.9, 4}, {2.2, 5}, {2.5, 6}, {2.8, 7}, {3.1, 8}, {3.4, 9}},
       {3.1}},
      {"a later change is listed again", {{1, 1}, {1.5, 1}, {4, 2}, {4.6, 2}}, {1.5, 4.6}},
      {"a clock that goes back", {{100, 1}, {3, 1}, {3.6, 1}}, {3.6}},
  };
  for (const Case& c : cases) {
    FolderRefresh refresh;
    std::vector<double> due;
    for (const auto& [time, changes] : c.polls)
      if (refresh.due(changes, time)) due.push_back(time);
    EXPECT_EQ(due, c.due) << c.what;
  }
  FolderRefresh restarted;
  // Makes 7 the starting count, so a poll that still reports 7 is no change, however late it
  // comes.
  restarted.restart(7);
  EXPECT_FALSE(restarted.due(7, 10)) << "what the old folder counted is done with";
}

TEST(Catalogue, LongPathsAreListedWhole) {
  Folder folder;
  std::string deep = folder.path();
  // The path starts at 31 characters and grows by 201 a level, so six levels bring it to 1237.
  // Each directory is made before the next one inside it.
  while (deep.size() < 1100) {
    deep += "/" + std::string(200, 'd');
    fs::create_directory(deep);
  }
  std::ofstream(deep + "/picture.png") << "x";
  PictureCatalogue catalogue;
  buildCatalogue(catalogue, deep);
  ASSERT_EQ(catalogue.pictureList.size(), 1u);
  EXPECT_EQ(catalogue.pictureList[0], deep + "/picture.png");
  EXPECT_GT(catalogue.pictureList[0].size(), 1023u);
}

TEST(Catalogue, ApplyingAFolderRebuildsOnlyWhenItsTextChanges) {
  Folder folder;
  for (const char* name : {"1.png", "2.png"}) folder.touch(name);
  settings::Settings settings;
  SceneLocks locks;
  PictureCatalogue catalogue;
  EXPECT_TRUE(applyPictureFolder(settings, catalogue, locks, folder.path()));
  EXPECT_EQ(settings.folder(), folder.path());
  EXPECT_EQ(catalogue.pictureIndex, 1u);

  // The listing is now out of date on purpose: applying the same text must neither pick up this
  // file nor move the index.
  folder.touch("3.png");
  catalogue.pictureIndex = 0;
  EXPECT_FALSE(applyPictureFolder(settings, catalogue, locks, folder.path())) << "same text";
  EXPECT_EQ(catalogue.pictureList.size(), 2u);
  EXPECT_EQ(catalogue.pictureIndex, 0u);

  EXPECT_TRUE(applyPictureFolder(settings, catalogue, locks, folder.path() + "/"));
  EXPECT_EQ(catalogue.pictureList.size(), 3u) << "another text for the same folder is another folder";
  // A text of exactly kPictureFolderSize characters is already too long; it is refused and the
  // stored folder stays.
  EXPECT_FALSE(applyPictureFolder(settings, catalogue, locks,
                                  std::string(marivelle::settings::kPictureFolderSize, 'x')));
  EXPECT_EQ(settings.folder(), folder.path() + "/");
}

}  // namespace
}  // namespace marivelle::pictures
