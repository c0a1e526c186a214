/*
 * Puts messages into the queue in awkward orders and checks what comes back out: which kind goes
 * first, which requests merge, and what can be withdrawn. No window system takes part; the two
 * window handles are plain numbers that nothing stands behind. Where order matters, a test fills a
 * fresh queue, empties it through drain and compares the whole list, so a surplus, missing or
 * misplaced message fails it.
 */
#include "platform/qt/message_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace marivelle::platform {
namespace {

constexpr WindowHandle kA = 11, kB = 22;

// Each take passes true and so removes what it hands out, which is what ends the loop. Passing
// false would hand out the same message for ever.
std::vector<Message> drain(MessageQueue& queue) {
  std::vector<Message> out;
  Message m;
  while (queue.take(&m, true)) out.push_back(m);
  return out;
}

bool same(const Message& a, const Message& b) {
  return a.window == b.window && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam;
}

MATCHER_P(IsMessage, expected, "") { return same(arg, expected); }

TEST(MessageQueue, HandsOutPostedThenQuitThenPaintsThenTimers) {
  MessageQueue q;
  // The requests go in almost backwards, with the timer first and the posted messages last, so a
  // queue that merely kept arrival order would fail.
  q.timerElapsed(kA, 7);
  q.invalidate(kB);
  q.postQuit(3);
  q.post({kA, kWmKeyDown, kVkEscape, 1});
  q.post({kB, kWmChar, 'p', 1});

  EXPECT_THAT(drain(q), ::testing::ElementsAre(IsMessage(Message{kA, kWmKeyDown, kVkEscape, 1}),
                                               IsMessage(Message{kB, kWmChar, 'p', 1}),
                                               IsMessage(Message{0, kWmQuit, 3, 0}),
                                               IsMessage(Message{kB, kWmPaint, 0, 0}),
                                               IsMessage(Message{kA, kWmTimer, 7, 0})));
}

TEST(MessageQueue, PeekingLeavesTheMessageInPlace) {
  MessageQueue q;
  q.post({kA, kWmUser, 1, 2});
  Message m;
  // Two peeks in a row must both succeed. The third call removes the message, and the last peek
  // then finds nothing.
  ASSERT_TRUE(q.take(&m, false));
  ASSERT_TRUE(q.take(&m, false));
  ASSERT_TRUE(q.take(&m, true));
  EXPECT_EQ(m.message, kWmUser);
  EXPECT_FALSE(q.take(&m, false));
}

TEST(MessageQueue, QuitCarriesANegativeExitCodeAndIsTakenOnce) {
  MessageQueue q;
  q.postQuit(-2);
  Message m;
  ASSERT_TRUE(q.take(&m, true));
  // wParam is unsigned, so -2 is held as a very large number and has to be cast back to a signed
  // type of the same width before comparing.
  EXPECT_EQ(static_cast<std::intptr_t>(m.wParam), -2);
  EXPECT_FALSE(q.take(&m, true));
}

TEST(MessageQueue, RepeatedRequestsCollapse) {
  MessageQueue q;
  q.invalidate(kA);
  q.invalidate(kA);
  q.timerElapsed(kA, 1);
  q.timerElapsed(kA, 1);
  q.timerElapsed(kA, 2);
  // Five requests leave three messages: one paint, one tick of timer 1 and one tick of timer 2.
  // Ticks merge by id, not merely by window.
  const auto all = drain(q);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].message, kWmPaint);
  EXPECT_EQ(all[1].wParam, 1u);
  EXPECT_EQ(all[2].wParam, 2u);
}

TEST(MessageQueue, AWindowWaitsForOneWordOfAChangeOfTheScreensAtMost) {
  MessageQueue q;
  q.post({kA, kWmDisplayChange, 0, 0});
  q.post({kB, kWmDisplayChange, 0, 0});
  q.post({kA, kWmChar, 'p', 0});
  // This one is swallowed although two other messages were posted after kA's first, and the first
  // keeps its place at the front.
  q.post({kA, kWmDisplayChange, 0, 0});
  EXPECT_THAT(drain(q), ::testing::ElementsAre(IsMessage(Message{kA, kWmDisplayChange, 0, 0}),
                                               IsMessage(Message{kB, kWmDisplayChange, 0, 0}),
                                               IsMessage(Message{kA, kWmChar, 'p', 0})));
  // Once taken, the next change is heard of again.
  q.post({kA, kWmDisplayChange, 0, 0});
  EXPECT_EQ(drain(q).size(), 1u);
}

TEST(MessageQueue, PiledUpMouseMovesKeepOnlyTheLatestButNeverJumpAClick) {
  MessageQueue q;
  q.post({kA, kWmMouseMove, 0, makePointParam(1, 1)});
  q.post({kA, kWmMouseMove, 0, makePointParam(2, 2)});
  q.post({kA, kWmLButtonDown, 1, makePointParam(2, 2)});
  // The move to (2, 2) replaced (1, 1) directly before it. This one must not replace (2, 2),
  // because the click lies between them, and kB's move must leave it alone.
  q.post({kA, kWmMouseMove, 1, makePointParam(3, 3)});
  q.post({kB, kWmMouseMove, 0, makePointParam(9, 9)});
  EXPECT_THAT(drain(q), ::testing::ElementsAre(IsMessage(Message{kA, kWmMouseMove, 0, makePointParam(2, 2)}),
                                               IsMessage(Message{kA, kWmLButtonDown, 1, makePointParam(2, 2)}),
                                               IsMessage(Message{kA, kWmMouseMove, 1, makePointParam(3, 3)}),
                                               IsMessage(Message{kB, kWmMouseMove, 0, makePointParam(9, 9)})));
}

TEST(MessageQueue, ValidatingOrKillingTakesBackWhatIsPending) {
  MessageQueue q;
  q.invalidate(kA);
  q.timerElapsed(kA, 5);
  q.validate(kA);
  q.dropTimer(kA, 5);
  Message m;
  EXPECT_FALSE(q.take(&m, true));
}

TEST(MessageQueue, AWindowThatIsGoneGetsNothingMore) {
  MessageQueue q;
  q.post({kA, kWmUser, 0, 0});
  q.post({kB, kWmUser, 0, 0});
  q.invalidate(kA);
  q.timerElapsed(kA, 1);
  q.dropWindow(kA);
  EXPECT_THAT(drain(q), ::testing::ElementsAre(IsMessage(Message{kB, kWmUser, 0, 0})));
}

TEST(MessageQueue, AFullQueueRefusesMoreButStillQuits) {
  MessageQueue q;
  for (std::size_t i = 0; i < MessageQueue::kMaxPosted; ++i) ASSERT_TRUE(q.post({kA, kWmUser, i, 0}));
  EXPECT_FALSE(q.post({kA, kWmUser, 0, 0}));
  // The quit does not count against the limit, so a full queue yields kMaxPosted messages and then
  // the quit as one more.
  q.postQuit(0);
  const auto all = drain(q);
  ASSERT_EQ(all.size(), MessageQueue::kMaxPosted + 1);
  EXPECT_EQ(all.back().message, kWmQuit);
}

}  // namespace
}  // namespace marivelle::platform
