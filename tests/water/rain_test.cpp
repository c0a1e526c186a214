/*
 * Checks when updateRain lets a drop fall and where. Each call takes the frame time off the
 * caller's countdown; once that has run out, two random draws pick x and y, one drop is stamped
 * into the height field and the countdown starts a full period again. The tests spot drops by
 * their non-zero cells, or predict them by copying the random source before the call and repeating
 * its draws.
 */
#include "water/rain.h"

#include <gtest/gtest.h>

#include "water/drop.h"

namespace marivelle::water {
namespace {

using settings::Settings;

struct RainFixture : testing::Test {
  Settings settings;
  HeightField field;
  RandomSource random{2024};
  float countdown = 0;

  void SetUp() override { ASSERT_TRUE(field.allocate(64, 48)); }
  int nonZeroCells() const {
    int n = 0;
    for (std::size_t i = 0; i < field.cellCount(); ++i) n += field.heights()[i] != 0;
    return n;
  }
};

TEST_F(RainFixture, OneDropWhenTheCountdownRunsOutThenAFullPeriod) {
  settings.rainDensity = 4;  // a drop every 2.5 s
  settings.waveWidth = 2;
  countdown = rainPeriod(settings.rainDensity);
  EXPECT_EQ(countdown, 2.5f);

  EXPECT_FALSE(updateRain(1.0f, settings, field, random, countdown));
  EXPECT_FALSE(updateRain(1.0f, settings, field, random, countdown));
  EXPECT_EQ(nonZeroCells(), 0);
  EXPECT_TRUE(updateRain(1.0f, settings, field, random, countdown));  // at -0.5 s
  EXPECT_EQ(countdown, 2.5f) << "nothing carries over";
  EXPECT_EQ(nonZeroCells(), 25);
}

TEST_F(RainFixture, FallsExactlyWhereTheSourceSays) {
  settings.waveWidth = 8;
  countdown = 0;
  // The copy has to be taken before updateRain advances the source, so that both start from the
  // same state. The 0.01 s frame takes the countdown from 0 to -0.01, which is enough to fire.
  RandomSource replay = random;
  ASSERT_TRUE(updateRain(0.01f, settings, field, random, countdown));
  const int x = static_cast<int>(randomRange(replay, 8, 64 - 8));  // x first, then y
  const int y = static_cast<int>(randomRange(replay, 8, 48 - 8));
  HeightField expected;
  ASSERT_TRUE(expected.allocate(64, 48));
  stampDrop(expected.heightsSpan(), x, y, 8, 64, settings.intensity);
  for (std::size_t i = 0; i < field.cellCount(); ++i)
    ASSERT_EQ(field.heights()[i], expected.heights()[i]) << i;
  EXPECT_EQ(random.state(), replay.state()) << "exactly two draws";
}

TEST_F(RainFixture, NeverMoreThanOneDropPerFrame) {
  settings.rainDensity = 100;  // every 0.1 s
  settings.waveWidth = 1;
  countdown = rainPeriod(100);
  int drops = 0;
  // A 1 s frame spans ten periods of 0.1 s, yet brings one drop: the countdown goes from 0.1 to
  // -0.9 and is then set back to 0.1.
  for (int frame = 0; frame < 10; ++frame) drops += updateRain(1.0f, settings, field, random, countdown);
  EXPECT_EQ(drops, 10);
  EXPECT_EQ(countdown, 10.0f / 100.0f);
}

TEST_F(RainFixture, CountdownPausesWhileRainIsOff) {
  countdown = 1.0f;
  settings.rainEnabled = false;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(updateRain(0.5f, settings, field, random, countdown));
  EXPECT_EQ(countdown, 1.0f);
  settings.rainEnabled = true;
  EXPECT_FALSE(updateRain(0.25f, settings, field, random, countdown));
  EXPECT_EQ(countdown, 0.75f);
}

TEST(Rain, CentresKeepTheWaveWidthFromTheEdges) {
  Settings settings;
  settings.waveWidth = 8;
  settings.rainDensity = 100;
  HeightField field;
  ASSERT_TRUE(field.allocate(1024, 24));
  RandomSource random(7);
  float countdown = 0;
  int lowest = 1 << 30, highest = -1;
  for (int frame = 0; frame < 3000; ++frame) {
    // The first draw from the copy is the x that updateRain is about to use. The cast to int cuts
    // the fraction, so the range 8 to 1016 gives columns 8 to 1015.
    RandomSource peek = random;
    const int x = static_cast<int>(randomRange(peek, 8, 1016));
    lowest = std::min(lowest, x);
    highest = std::max(highest, x);
    ASSERT_TRUE(updateRain(1.0f, settings, field, random, countdown));
  }
  EXPECT_GE(lowest, 8);
  EXPECT_LE(highest, 1015);
  EXPECT_LT(lowest, 20);
  EXPECT_GT(highest, 1000);
}

TEST(Rain, RefusesSettingsThatCannotMakeADrop) {
  struct Case {
    int density, width, fieldWidth;
  };
  // density 0 would make the period infinite, width 0 an undefined drop, and a 16-wide field
  // has no column 8 cells away from both edges.
  for (const Case c : {Case{0, 8, 64}, {-3, 8, 64}, {10, 0, 64}, {10, -2, 64}, {10, 8, 16}}) {
    Settings settings;
    settings.rainDensity = c.density;
    settings.waveWidth = c.width;
    HeightField field;
    ASSERT_TRUE(field.allocate(c.fieldWidth, 64));
    RandomSource random(1);
    float countdown = 0;
    EXPECT_FALSE(updateRain(1.0f, settings, field, random, countdown));
    for (std::size_t i = 0; i < field.cellCount(); ++i) ASSERT_EQ(field.heights()[i], 0);
  }
  // Density 0 yields the period of density 1, 10 / 1 = 10 s, instead of a division by zero.
  EXPECT_EQ(rainPeriod(0), 10.0f);
}

}  // namespace
}  // namespace marivelle::water
