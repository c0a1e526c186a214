#include "pictures/catalogue.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/settings.h"

namespace marivelle::pictures {
namespace {

namespace fs = std::filesystem;

class Folder {
 public:
  Folder() {
    char pattern[] = "/tmp/marivelle-catalogue-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~Folder() { fs::remove_all(path_); }
  std::string path() const { return path_.string(); }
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
  const Case cases[] = {{"a.jpg", true},   {"A.JPG", true},   {"b.JpG", true},    {".jpg", true},
                        {"a.jpeg", false}, {"ajpg", false},   {"a.jpg.txt", false}, {"a.jp", false},
                        {"jpg", false},    {"a..jpg", true},  {"a jpg", false}};
  for (const Case& c : cases) EXPECT_EQ(matchesPattern(c.name, "jpg"), c.matches) << c.name;
}

TEST(Catalogue, KindsInOrderThenTheListingsOrder) {
  Folder folder;
  for (const char* name : {"b.png", "a.bmp", "x.BMP", "photo.jpeg", "notes.txt", "c.Jpg", "d.tga",
                           "e.dds", "f.dib", "g.jpg.bak", "noext"})
    folder.touch(name);
  fs::create_directory(folder.path() + "/sub.png");  // taken as it is: nothing is checked

  PictureCatalogue catalogue;
  catalogue.pictureIndex = 3;
  buildCatalogue(catalogue, folder.path());

  std::vector<std::string> expected;
  for (std::string_view kind : kPicturePatterns)
    for (const std::string& name : folder.listing())
      if (matchesPattern(name, kind)) expected.push_back(folder.path() + "/" + name);
  EXPECT_EQ(catalogue.pictureList, expected);
  ASSERT_EQ(catalogue.pictureList.size(), 8u);
  EXPECT_EQ(fs::path(catalogue.pictureList[2]).filename(), "e.dds");
  EXPECT_FALSE(catalogue.usingBuiltIns);
  EXPECT_EQ(catalogue.pictureIndex, 3u) << "building leaves the index alone";
}

TEST(Catalogue, TheFolderTextIsUsedAsStored) {
  Folder folder;
  folder.touch("a.bmp");
  PictureCatalogue catalogue;
  buildCatalogue(catalogue, folder.path() + "/");
  ASSERT_EQ(catalogue.pictureList.size(), 1u);
  EXPECT_EQ(catalogue.pictureList[0], folder.path() + "//a.bmp");
}

TEST(Catalogue, NothingToListGivesTheBuiltInPictures) {
  Folder empty;
  for (const std::string& folder : {std::string(), std::string("/nonexistent/marivelle"), empty.path()}) {
    PictureCatalogue catalogue;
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
  EXPECT_EQ(catalogue.pictureIndex, 0u);
  EXPECT_TRUE(catalogue.usingBuiltIns);
}

TEST(Catalogue, LongPathsAreListedWhole) {
  Folder folder;
  std::string deep = folder.path();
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

  folder.touch("3.png");
  catalogue.pictureIndex = 0;
  EXPECT_FALSE(applyPictureFolder(settings, catalogue, locks, folder.path())) << "same text";
  EXPECT_EQ(catalogue.pictureList.size(), 2u);
  EXPECT_EQ(catalogue.pictureIndex, 0u);

  EXPECT_TRUE(applyPictureFolder(settings, catalogue, locks, folder.path() + "/"));
  EXPECT_EQ(catalogue.pictureList.size(), 3u) << "another text for the same folder is another folder";
  EXPECT_FALSE(applyPictureFolder(settings, catalogue, locks,
                                  std::string(marivelle::settings::kPictureFolderSize, 'x')));
  EXPECT_EQ(settings.folder(), folder.path() + "/");
}

}  // namespace
}  // namespace marivelle::pictures
