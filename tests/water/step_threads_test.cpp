#include "water/step_threads.h"

#include <gtest/gtest.h>

namespace marivelle::water {
namespace {

TEST(StepThreads, AThreadJoinsAtOnceOverTheBudgetAndLeavesOnlyAfterLongQuiet) {
  constexpr double kBudget = 4.0;
  StepThreads threads;
  EXPECT_EQ(threads.next(2, 4, 4.5, kBudget), 3) << "over the budget";
  EXPECT_EQ(threads.next(4, 4, 9.0, kBudget), 4) << "never more than the pool has";
  EXPECT_EQ(threads.next(1, 4, 1.0, kBudget), 1) << "never fewer than one";
  // 1.0 on four threads would be 1.33 on three: it fits, but one leaves only after a good
  // many such steps in a row.
  int active = 4;
  for (int i = 1; i < StepThreads::kQuietSteps; ++i)
    ASSERT_EQ(threads.next(active, 4, 1.0, kBudget), 4);
  active = threads.next(active, 4, 1.0, kBudget);
  EXPECT_EQ(active, 3);
  // A step that would not fit on fewer starts the count again.
  for (int i = 1; i < StepThreads::kQuietSteps; ++i)
    ASSERT_EQ(threads.next(active, 4, 1.0, kBudget), 3);
  EXPECT_EQ(threads.next(active, 4, 2.5, kBudget), 3) << "2.5 on three is 3.75 on two";
  for (int i = 1; i < StepThreads::kQuietSteps; ++i)
    ASSERT_EQ(threads.next(active, 4, 1.0, kBudget), 3);
  EXPECT_EQ(threads.next(active, 4, 1.0, kBudget), 2);
  // A burst over the budget brings one back at once.
  EXPECT_EQ(threads.next(2, 4, 5.0, kBudget), 3);
}

}  // namespace
}  // namespace marivelle::water
