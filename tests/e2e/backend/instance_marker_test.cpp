/*
 * Checks that a marker has one holder per name and session scope, and that a later start can reach
 * that holder. Acquiring yields an owning pointer, empty when the name is taken; resetting it, or
 * the death of its process, frees the name. Others ask through askInstanceToFrontWith, and the
 * holder polls with takeFrontRequest. The same tests run over an abstract socket and over a lock
 * file in a temporary directory. Plain tests then cover options that allow no marking, and the
 * rules for building names.
 */
#include "platform/posix/instance_marker.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace marivelle::platform {
namespace {

// Each test its own names, so tests running side by side never meet.
std::string uniqueName(const char* what) {
  // The process id keeps two runs of the same test apart, while `what` separates the tests within
  // a run.
  return std::string("marker-test-") + what + "-" + std::to_string(::getpid());
}

struct Mode {
  const char* what;
  bool abstractSocket;
  // GoogleTest finds this by argument lookup and prints the name in place of the struct's raw
  // bytes.
  friend void PrintTo(const Mode& m, std::ostream* os) { *os << m.what; }
};

class InstanceMarkerTest : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place with the name it made.
    char pattern[] = "/tmp/marivelle-marker-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload does not throw on a file system error, so a failed clean-up cannot
    // fail the test.
    std::filesystem::remove_all(dir_, ignored);
  }

  InstanceMarkerOptions options(const std::string& scope = ":test") const {
    return {GetParam().abstractSocket, dir_, scope};
  }

  std::string dir_;
};

TEST_P(InstanceMarkerTest, OneHolderPerNameUntilItLetsGo) {
  const std::string name = uniqueName("one");
  auto first = acquireInstanceMarkerWith(name, options());
  ASSERT_TRUE(first);
  // The refusal must hold within a single process too, not just between two.
  EXPECT_FALSE(acquireInstanceMarkerWith(name, options()));
  // Markers acquired inside an expectation are temporaries, let go at the end of the statement, so
  // they do not disturb the lines after.
  EXPECT_TRUE(acquireInstanceMarkerWith(name + "-other", options()));
  EXPECT_TRUE(acquireInstanceMarkerWith(name, options(":another-display"))) << "sessions must not see each other";
  first.reset();
  EXPECT_TRUE(acquireInstanceMarkerWith(name, options()));
}

// A second start that finds the name taken reaches the holder, which hears of it once; with
// nobody holding the name there is nobody to reach.
TEST_P(InstanceMarkerTest, ASecondStartsRequestReachesTheHolderOnce) {
  const std::string name = uniqueName("front");
  EXPECT_FALSE(askInstanceToFrontWith(name, options()));
  auto first = acquireInstanceMarkerWith(name, options());
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->takeFrontRequest());
  EXPECT_TRUE(askInstanceToFrontWith(name, options()));
  // Requests are not counted: both askers are told they got through, but the holder sees one
  // pending request, which taking clears.
  EXPECT_TRUE(askInstanceToFrontWith(name, options()));
  EXPECT_TRUE(first->takeFrontRequest()) << "two requests, one answer";
  EXPECT_FALSE(first->takeFrontRequest());
  EXPECT_FALSE(askInstanceToFrontWith(name, options(":another-display")));
  first.reset();
  EXPECT_FALSE(askInstanceToFrontWith(name, options()));
  // Whoever holds the name next is reached in the same way (a socket file left behind by
  // the first is replaced).
  auto next = acquireInstanceMarkerWith(name, options());
  ASSERT_TRUE(next);
  EXPECT_TRUE(askInstanceToFrontWith(name, options()));
  EXPECT_TRUE(next->takeFrontRequest());
}

// The holder in another process: refused while it lives and reached by a request, free
// once it is gone however it ended (here: _exit without any clean-up).
TEST_P(InstanceMarkerTest, AnotherProcessHoldsItUntilItDies) {
  // Made before the fork, so parent and child share it; uniqueName called in the child would use
  // another process id.
  const std::string name = uniqueName("process");
  int toChild[2], fromChild[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(fromChild), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(toChild[1]);
    ::close(fromChild[0]);
    auto held = acquireInstanceMarkerWith(name, options());
    const char answer = held ? 'y' : 'n';
    [[maybe_unused]] ssize_t w = ::write(fromChild[1], &answer, 1);
    // Until the parent's request comes, for ten seconds at most.
    for (int i = 0; held && i < 10000 && !held->takeFrontRequest(); ++i) ::usleep(1000);
    const char front = 'f';
    w = ::write(fromChild[1], &front, 1);
    char ignored;
    // Returns at end of file, which comes only when every write end is closed; that is why the
    // child closed its own copy of toChild[1] at the start.
    [[maybe_unused]] ssize_t r = ::read(toChild[0], &ignored, 1);  // until the parent closes its end
    ::_exit(0);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  char answer = 0;
  // Waits until the child has tried to acquire, so the refusal below cannot run ahead of it.
  ASSERT_EQ(::read(fromChild[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  EXPECT_FALSE(acquireInstanceMarkerWith(name, options()));
  EXPECT_TRUE(askInstanceToFrontWith(name, options()));
  ASSERT_EQ(::read(fromChild[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'f');

  ::close(toChild[1]);
  int status = 0;
  // The child must be reaped before the name is tried again, as it may hold the marker until it
  // has fully ended.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(acquireInstanceMarkerWith(name, options()));
  ::close(fromChild[0]);
}

INSTANTIATE_TEST_SUITE_P(Mechanisms, InstanceMarkerTest,
                         ::testing::Values(Mode{"abstract_socket", true}, Mode{"lock_file", false}),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.what); });

TEST(InstanceMarker, WithNoWayToTellTheProgramMayRun) {
  const InstanceMarkerOptions nothing{false, "", ":test"};
  // With neither socket nor directory there is nothing to mark with. The first marker is still
  // held when the second is asked for under the same name, and both are granted.
  auto first = acquireInstanceMarkerWith(uniqueName("none"), nothing);
  EXPECT_TRUE(first);
  EXPECT_TRUE(acquireInstanceMarkerWith(uniqueName("none"), nothing));
}

TEST(InstanceMarker, AnUnusableRuntimeDirectoryDoesNotStopTheProgram) {
  const InstanceMarkerOptions missing{false, "/nonexistent/marivelle-test", ":test"};
  EXPECT_TRUE(acquireInstanceMarkerWith(uniqueName("missing"), missing));
}

// The screen number after the display's dot is dropped, and so is the host "unix": "unix:1.1"
// gives ":1". Another host is kept, and a name without a colon passes unchanged.
TEST(InstanceMarkerNames, OneSessionWhateverScreenTheDisplayNames) {
  const struct {
    const char* display;
    const char* scope;
  } cases[] = {{":0", ":0"},
               {":0.0", ":0"},
               {"unix:0", ":0"},
               {"unix:1.1", ":1"},
               {"host:10.0", "host:10"},
               {"wayland-0", "wayland-0"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(sessionScope(c.display), c.scope) << c.display;
}

TEST(InstanceMarkerNames, StayShortAndFileSafeWhateverTheInput) {
  // 5017 characters with slashes, dots and a newline, passed as both name and scope. A Linux
  // socket address has room for 108 bytes, so length matters as much as the characters.
  const std::string hostile = "../../etc/passwd\n" + std::string(5000, 'x');
  for (const std::string& n : {instanceSocketName(hostile, hostile, 1000), instanceLockFileName(hostile, hostile, 1000)}) {
    EXPECT_LT(n.size(), 100u);
    EXPECT_EQ(n.find('/'), std::string::npos);
    EXPECT_EQ(n.find('\n'), std::string::npos);
    EXPECT_EQ(n.find(".."), std::string::npos);
  }
}

// Each pair would collide under a simpler scheme: cutting long names short, replacing odd
// characters, or joining name and scope with no boundary. Equal inputs must still agree, or a
// second start would never find the holder.
TEST(InstanceMarkerNames, DifferWhereverTheInputsDiffer) {
  const std::string longName(200, 'a');
  EXPECT_NE(instanceSocketName(longName + "1", ":0", 1000), instanceSocketName(longName + "2", ":0", 1000));
  EXPECT_NE(instanceSocketName("a:b", ":0", 1000), instanceSocketName("a_b", ":0", 1000));
  EXPECT_NE(instanceSocketName("ab", "c", 1000), instanceSocketName("a", "bc", 1000));
  EXPECT_NE(instanceSocketName("a", ":0", 1000), instanceSocketName("a", ":0", 1001));
  EXPECT_EQ(instanceSocketName("a", ":0", 1000), instanceSocketName("a", ":0", 1000));
}

}  // namespace
}  // namespace marivelle::platform
