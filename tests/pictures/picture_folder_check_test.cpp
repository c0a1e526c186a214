/*
 * Runs tellPictureFolderProblem on real folders in a temporary directory and compares the exact
 * text it writes. Usable folders must produce nothing, and the others one line giving the reason.
 * The unreadable folder is tested in a forked child, which reports back through its exit status.
 */
#include "pictures/picture_folder_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace marivelle::pictures {
namespace {

namespace fs = std::filesystem;

// Owns a fresh temporary directory holding a folder with a file, an empty folder and a plain file;
// the destructor removes it all.
class Scratch {
 public:
  Scratch() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/marivelle-folder-check-XXXXXX";
    path_ = mkdtemp(pattern);
    fs::create_directory(path_ / "pictures");
    std::ofstream(path_ / "pictures" / "a.jpg") << "x";
    std::ofstream(path_ / "file.jpg") << "x";
    fs::create_directory(path_ / "empty");
  }
  ~Scratch() {
    std::error_code ignored;
    // A folder without permissions could not be listed for removal by an ordinary user. Tests that
    // never made it only set the ignored error.
    fs::permissions(path_ / "locked", fs::perms::owner_all, ignored);
    fs::remove_all(path_, ignored);
  }
  std::string at(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

std::string told(std::string_view folder) {
  std::ostringstream out;
  tellPictureFolderProblem(folder, out);
  return out.str();
}

TEST(PictureFolderCheck, NamesAFolderThatIsGoneOrAFileOnceAndSaysWhatShowsInstead) {
  const Scratch s;
  struct Case {
    std::string folder;
    std::string line;  // empty: nothing to say
  };
  // A path below a plain file counts as not existing, while the file itself is reported as not a
  // folder.
  const Case cases[] = {
      {"", ""},  // no folder chosen: the built-in pictures are what was asked for
      {s.at("pictures"), ""},
      {s.at("empty"), ""},  // listed fine; it just holds no pictures yet
      {s.at("pictures") + "/", ""},
      {s.at("gone"), "marivelle: the picture folder \"" + s.at("gone") +
                         "\" does not exist; the built-in pictures show instead\n"},
      {s.at("gone/deeper"), "marivelle: the picture folder \"" + s.at("gone/deeper") +
                                "\" does not exist; the built-in pictures show instead\n"},
      {s.at("file.jpg"), "marivelle: the picture folder \"" + s.at("file.jpg") +
                             "\" is not a folder; the built-in pictures show instead\n"},
      {s.at("file.jpg/inside"), "marivelle: the picture folder \"" + s.at("file.jpg/inside") +
                                    "\" does not exist; the built-in pictures show instead\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(told(c.folder), c.line) << c.folder;
}

TEST(PictureFolderCheck, AFolderNameFromTheStoreStaysOneHarmlessLine) {
  // The newline and the escape byte each come out as a question mark, while the printable rest of
  // the sequence stays.
  const std::string folder = "/no/such\n\x1b[31mfolder";
  EXPECT_EQ(told(folder),
            "marivelle: the picture folder \"/no/such??[31mfolder\" does not exist; the built-in "
            "pictures show "
            "instead\n");
  const std::string endless = "/" + std::string(5000, 'x');
  const std::string line = told(endless);
  EXPECT_LT(line.size(), 500u);
  // The first newline found is the last character, so the shortened line is still ended and holds
  // no other.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

// Permission bits do not stop root, so the check runs as an unprivileged user in a child.
TEST(PictureFolderCheck, AFolderThatMayNotBeReadIsNamedWithTheReason) {
  const Scratch s;
  fs::create_directory(s.at("locked"));
  fs::permissions(s.at("locked"), fs::perms::none);
  const std::string expected =
      "marivelle: the picture folder \"" + s.at("locked") +
      "\" cannot be read (Permission denied); the built-in pictures show instead\n";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, since a process that has given up root may no longer change it. Real,
    // effective and saved ids are all set, leaving no way back to root.
    if (::geteuid() == 0 &&
        (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
      ::_exit(3);
    ::_exit(told(s.at("locked")) == expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Status 3 means the ids could not be changed, which says nothing about the check itself, so the
  // test is skipped.
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot drop to an unprivileged user here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "expected: " << expected;
}

}  // namespace
}  // namespace marivelle::pictures
