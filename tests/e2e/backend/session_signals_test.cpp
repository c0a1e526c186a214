/*
 * Raises real signals in the test process and checks that SessionSignals turns them into something
 * drain() reports once, however many arrived. One installation may exist at a time, and destroying
 * it frees the place and restores the earlier handlers.
 */
#include "platform/posix/session_signals.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace marivelle::platform {
namespace {

class SessionSignalsTest : public ::testing::TestWithParam<int> {};

TEST_P(SessionSignalsTest, ASignalBecomesReadableAndTheOldHandlerComesBack) {
  struct sigaction before {};
  ASSERT_EQ(::sigaction(GetParam(), nullptr, &before), 0);
  {
    // The inner scope destroys the installation before the handler is read again below.
    auto caught = SessionSignals::install();
    ASSERT_TRUE(caught);
    EXPECT_FALSE(caught->drain());
    ASSERT_EQ(::raise(GetParam()), 0);  // would end the test process without the handler
    EXPECT_TRUE(caught->drain());
    EXPECT_FALSE(caught->drain()) << "one signal read twice";
  }
  struct sigaction after {};
  ASSERT_EQ(::sigaction(GetParam(), nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionSignalsTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

TEST(SessionSignals, OnlyOneInstallAtATime) {
  auto first = SessionSignals::install();
  ASSERT_TRUE(first);
  // The refused second install must leave the first one in force; after reset() the next succeeds.
  EXPECT_FALSE(SessionSignals::install());
  first.reset();
  EXPECT_TRUE(SessionSignals::install());
}

TEST(SessionSignals, ManySignalsBeforeAnyoneLooksAreOneWakeUp) {
  auto caught = SessionSignals::install();
  ASSERT_TRUE(caught);
  for (int i = 0; i < 100000; ++i) ::raise(SIGTERM);  // far more than the pipe holds
  EXPECT_TRUE(caught->drain());
  EXPECT_FALSE(caught->drain());
}

}  // namespace
}  // namespace marivelle::platform
