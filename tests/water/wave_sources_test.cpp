/*
 * Checks the moving wave sources: flow fields turn a position into a velocity, and a
 * WaveSourceGroup moves its sources by the enabled fields, ages them, places them anew and stamps
 * their drops into a height field. Its update also runs the effect timer, which re-randomizes the
 * fields. Source positions are relative to the centre of the height field. The group draws from
 * the random source given to its constructor, so tests that predict a placement copy that source
 * once the group is built and repeat the draws through an empty second group.
 */
#include "water/wave_sources.h"

#include <gtest/gtest.h>

#include <cmath>

namespace marivelle::water {
namespace {

TEST(Normalize, DirectionsAndDegenerateVectors) {
  struct Case {
    Vec3 in, out;
  };
  // Vectors long enough to have a direction are divided by their length: (3, 4, 0) has length 5
  // and gives (0.6, 0.8, 0). The zero vector must come back as zero, not as the result of 0 / 0.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{1e-20f, 0, 0}, {0, 0, 0}},           // too short to have a direction
      {{1, 0, 0}, {1, 0, 0}},
      {{0, -1.00000006f, 0}, {0, -1.00000006f, 0}},  // within an ulp of length 1: kept as is
      {{3, 4, 0}, {0.6f, 0.8f, 0}},
      {{0, 0, -8}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    const Vec3 n = normalize(c.in);
    EXPECT_FLOAT_EQ(n.x, c.out.x);
    EXPECT_FLOAT_EQ(n.y, c.out.y);
    EXPECT_FLOAT_EQ(n.z, c.out.z);
  }
}

TEST(FlowFields, FieldsThatContributeNothingWhereTheyHaveNoDirection) {
  PatternField spin;
  // The pattern table below expects (-6, 3) for mode 15 at (1, 2, 3), which fits (-y * z, x * z).
  // At z = 0 both parts vanish, and normalising leaves the zero vector as it is.
  spin.mode = 15;
  EXPECT_EQ(spin.velocityAt({40, -7, 0}), Vec3{}) << "mode 15 at z = 0";
  EXPECT_NE(spin.velocityAt({40, -7, 1}), Vec3{});

  RadialField radial;
  radial.point = {5, 6, 7};
  EXPECT_EQ(radial.velocityAt({5, 6, 7}), Vec3{});
  // This position is 2 away from the point and the speed is still 1, so the distance does not
  // scale it here.
  const Vec3 away = radial.velocityAt({5, 6, 9});
  EXPECT_FLOAT_EQ(away.z, 1.0f);

  SwirlField swirl;
  swirl.axis = {1, 1, 0};
  swirl.origin = {0, 0, 0};
  // (3, 3, 0) is 3 times the axis (1, 1, 0) from the origin, so there is no direction around the
  // axis to follow.
  EXPECT_EQ(swirl.velocityAt({3, 3, 0}), Vec3{}) << "on the axis line";
  const Vec3 round = swirl.velocityAt({0, 0, 2});
  EXPECT_FLOAT_EQ(dot(round, swirl.axis), 0.0f) << "perpendicular to the axis";
}

TEST(FlowFields, PatternTable) {
  struct Case {
    int mode;
    float fx, fy;  // at (x, y, z) = (1, 2, 3), before normalising
  };
  const Case cases[] = {{0, 2, -2},  {1, -1, 4},  {2, 3, -1},  {3, 3, -3},  {4, 3, 1},   {5, -1, 3},
                        {6, -1, 1},  {7, -1, -3}, {8, 1, -3},  {9, 1, -1},  {10, 1, 3},  {11, -3, 3},
                        {12, -3, -1}, {13, -3, 1}, {14, 2, -4}, {15, -6, 3}};
  for (const Case& c : cases) {
    PatternField field;
    field.mode = c.mode;
    field.strength = 2;
    // The pair is normalised first and multiplied by the strength afterwards, so its own length
    // does not count: mode 0 turns (2, -2) into about (1.414, -1.414).
    const Vec3 expected = 2.0f * normalize({c.fx, c.fy, 0});
    EXPECT_EQ(field.velocityAt({1, 2, 3}), expected) << "mode " << c.mode;
  }
}

// A field that stays disabled whatever it draws, counting its re-randomizations.
struct DeadField : FlowField {
  int randomized = 0;
  DeadField() { enabled = false; }
  // The velocity is not zero, so a source would visibly move if a disabled field were still
  // applied.
  Vec3 velocityAt(Vec3) const override { return {1, 0, 0}; }
  void randomize(RandomSource&) override {
    ++randomized;
    enabled = false;
  }
};

TEST(WaveSources, WithEveryFieldDisabledSourcesOnlyAgeUntilTheFirstLivingOne) {
  RandomSource random(3);
  WaveSourceGroup group(3, random);
  auto dead = std::make_unique<DeadField>();
  group.addField(std::move(dead));
  // After 1 s the first life is -0.5, so that source is replaced. The second has 4 left and ends
  // the loop, which is why the third keeps its 0.2 although a full step would have used it up.
  group.sources()[0] = {{10, 20, 30}, 0.5f};
  group.sources()[1] = {{-50, 5, 0}, 5.0f};
  group.sources()[2] = {{70, 70, 70}, 0.2f};

  // The copy must come after the group has placed its own sources, or the replay would repeat
  // those draws instead of the ones update is about to make.
  RandomSource replay = random;
  WaveSourceGroup placement(0, replay);  // draws in the same way, from a copy of the source
  const Vec3 newPosition = placement.randomPosition();
  const float newLife = placement.randomLife();

  group.update(1.0f);
  EXPECT_EQ(group.sources()[0].position, newPosition) << "life ran out: placed anew";
  EXPECT_EQ(group.sources()[0].life, newLife);
  EXPECT_EQ(group.sources()[1].position, (Vec3{-50, 5, 0})) << "alive, but nothing moves it";
  EXPECT_EQ(group.sources()[1].life, 4.0f);
  EXPECT_EQ(group.sources()[2].life, 0.2f) << "the loop ended before it";
  EXPECT_EQ(group.sources()[2].position, (Vec3{70, 70, 70}));
}

TEST(WaveSources, EffectTimerFiresOnlyBelowZeroAndWaits15SecondsWhenAllAreOff) {
  RandomSource random(3);
  WaveSourceGroup group(0, random);
  auto owned = std::make_unique<DeadField>();
  // Kept to read the counter after the group has taken ownership; the pointer is valid only as
  // long as the group holds the field.
  DeadField* field = owned.get();
  group.addField(std::move(owned));
  group.setEffectPeriod(10);

  // The countdown goes from 10 to 0, which does not fire, then to -0.5, which does. It is then set
  // to 15 without the overshoot, waits at 0 once more and fires again at -0.25.
  group.update(10.0f);
  EXPECT_EQ(field->randomized, 0) << "exactly zero is not below zero";
  group.update(0.5f);
  EXPECT_EQ(field->randomized, 1);
  EXPECT_FALSE(group.fields().anyEnabled);
  EXPECT_EQ(group.fields().countdown, 15.0f);
  group.update(15.0f);
  EXPECT_EQ(field->randomized, 1);
  group.update(0.25f);
  EXPECT_EQ(field->randomized, 2);
}

TEST(WaveSources, EffectTimerUsesThePeriodWhenAnyFieldIsOn) {
  RandomSource random(11);
  WaveSourceGroup group(0, random);
  group.addField(std::make_unique<DriftField>());  // re-randomized: on when its draw is odd
  group.setEffectPeriod(25);
  for (int change = 0; change < 20; ++change) {
    // 26 s is more than either possible countdown, 25 or 15, so each pass fires the timer whatever
    // the field's previous state was.
    group.update(26.0f);
    const bool on = group.fields().fields[0]->enabled;
    EXPECT_EQ(group.fields().anyEnabled, on);
    EXPECT_EQ(group.fields().countdown, on ? 25.0f : 15.0f);
  }
}

TEST(WaveSources, SourcesNearTheCentreOrBeyondTheRadiusArePlacedAnew) {
  enum Outcome { Moves, NewPlaceNewLife, NewPlaceSameLife };
  struct Case {
    Vec3 start, drift;
    Outcome outcome;
  };
  const Case cases[] = {
      {{1.5f, 0, 0}, {-1, 0, 0}, NewPlaceNewLife},     // ends 0.5 from the centre
      {{0, 2.9f, 0}, {0, -1, 0}, NewPlaceNewLife},     // ends 1.9 away
      {{0, 3.0f, 0}, {0, -1, 0}, Moves},               // exactly 2 away is not within 2
      {{299.5f, 0, 0}, {1, 0, 0}, NewPlaceSameLife},   // reaches 300.5 >= radius 300
      {{0, 0, -299.0f}, {0, 0, -1}, NewPlaceSameLife}, // exactly the radius
      {{100, 100, 0}, {1, 0, 0}, Moves},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start.x << "," << c.start.y << "," << c.start.z);
    RandomSource random(9);
    WaveSourceGroup group(1, random);
    auto drift = std::make_unique<DriftField>();
    drift->direction = c.drift;
    group.addField(std::move(drift));
    group.sources()[0] = {c.start, 20.0f};
    RandomSource replay = random;
    WaveSourceGroup placement(0, replay);
    Vec3 newPosition = placement.randomPosition();
    // A source that ends near the centre draws a position and then a life, and the order must
    // match the group's because both come from one sequence. A source beyond the radius draws only
    // a position and keeps its aged life, 20 - 1 = 19.
    const float newLife = c.outcome == NewPlaceNewLife ? placement.randomLife() : 0;
    // A new place can itself lie beyond the radius (the cube's corners do): placed again.
    if (c.outcome == NewPlaceNewLife && length(newPosition) >= 300.0f)
      newPosition = placement.randomPosition();

    group.update(1.0f);
    const WaveSource& s = group.sources()[0];
    switch (c.outcome) {
      case Moves:
        EXPECT_EQ(s.position, c.start + c.drift);
        EXPECT_EQ(s.life, 19.0f);
        break;
      case NewPlaceNewLife:
        EXPECT_EQ(s.position, newPosition);
        EXPECT_EQ(s.life, newLife);
        break;
      case NewPlaceSameLife:
        EXPECT_EQ(s.position, newPosition);
        EXPECT_EQ(s.life, 19.0f);
        break;
    }
  }
}

TEST(WaveSources, PlacementStaysInsideTheCubeAndLivesWithinThirtyToSixty) {
  RandomSource random(12345);
  WaveSourceGroup group(400, random);
  group.setRadius(768);
  for (const WaveSource& s : group.sources()) {
    // The radius bounds each coordinate on its own, with both ends allowed, so a corner of the
    // cube lies about 1.73 times the radius from the centre.
    for (float c : {s.position.x, s.position.y, s.position.z}) {
      ASSERT_GE(c, -768.0f);
      ASSERT_LE(c, 768.0f);
    }
    ASSERT_GE(s.life, 30.0f);
    ASSERT_LT(s.life, 60.0f);
  }
  EXPECT_FLOAT_EQ(kPlacementScale, 2.0f / 32767.0f);
  // 2 / 32767 equals 2^-14 * (1 + 2^-15 + 2^-30 + ...). A float has 23 fraction bits, so the third
  // term is lost and exactly 2^-14 + 2^-29 remains.
  EXPECT_EQ(static_cast<double>(kPlacementScale), 0x1p-14 + 0x1p-29);
}

TEST(WaveSources, DropsAreStampedOnlyWellInsideTheField) {
  struct Case {
    Vec3 position;
    bool stamps;
  };
  // 64 x 48 field, centre (32, 24), waveWidth 4: x must satisfy 4 < x < 60, y 4 < y < 44.
  const Case cases[] = {
      {{0, 0, 100}, true},       {{-27.0f, 0, 0}, true},   {{-27.5f, 0, 0}, false},
      {{27.9f, 0, 0}, true},     {{28.0f, 0, 0}, false},   {{0, 19.5f, 0}, true},
      {{0, 20.0f, 0}, false},    {{-40, 0, 0}, false},     {{0, -500, 0}, false},
      {{-32.5f, 0, 0}, false},
  };
  for (const Case& c : cases) {
    RandomSource random(1);
    WaveSourceGroup group(1, random);
    group.sources()[0].position = c.position;
    HeightField field;
    ASSERT_TRUE(field.allocate(64, 48));
    // Half the field size is added and the sum cut to an int before the comparison: -27.5 + 32 =
    // 4.5 becomes 4, which is not above 4, while 27.9 + 32 becomes 59 and passes. z has no
    // influence, as the first case with z = 100 shows.
    group.stampDrops(field, 4, 10);
    bool any = false;
    for (std::size_t i = 0; i < field.cellCount(); ++i) any = any || field.heights()[i] != 0;
    EXPECT_EQ(any, c.stamps) << c.position.x << "," << c.position.y;
  }
}

TEST(WaveSources, AnEmptyGroupMovesAndStampsNothing) {
  RandomSource random(1);
  auto group = createWaveSources(0, random);
  HeightField field;
  ASSERT_TRUE(field.allocate(32, 32));
  // A count of 0 still yields a group that can be updated and stamped; there is just no source to
  // move.
  group->update(0.5f);
  group->stampDrops(field, 8, 10);
  for (std::size_t i = 0; i < field.cellCount(); ++i) ASSERT_EQ(field.heights()[i], 0);
}

TEST(WaveSources, TheStartingFieldsComeInTheirListOrder) {
  RandomSource random(77);
  auto group = createWaveSources(8, random);
  EXPECT_EQ(group->count(), 8u);
  const auto& fields = group->fields().fields;
  ASSERT_EQ(fields.size(), 9u);
  // The casts check the concrete type at each index: two pattern fields, one radial, three drifts
  // and three swirls. A wrong type gives null, and the ASSERT ends the test before the pointer is
  // used.
  auto* p0 = dynamic_cast<PatternField*>(fields[0].get());
  auto* p1 = dynamic_cast<PatternField*>(fields[1].get());
  ASSERT_TRUE(p0 && p1);
  EXPECT_EQ(p0->strength, 0.25f);
  EXPECT_EQ(p1->strength, 1.0f);
  auto* radial = dynamic_cast<RadialField*>(fields[2].get());
  ASSERT_TRUE(radial);
  // Either sign is accepted; only the magnitude is fixed.
  EXPECT_EQ(std::fabs(radial->strength), 1.0f);
  for (int i = 3; i < 6; ++i) {
    auto* drift = dynamic_cast<DriftField*>(fields[i].get());
    ASSERT_TRUE(drift) << i;
    EXPECT_EQ(drift->strength, 0.5f);
    EXPECT_NE(drift->direction, (Vec3{0, 0, 0}));
  }
  for (int i = 6; i < 9; ++i) {
    auto* swirl = dynamic_cast<SwirlField*>(fields[i].get());
    ASSERT_TRUE(swirl) << i;
    EXPECT_EQ(swirl->strength, -1.0f);
    for (float c : {swirl->axis.x, swirl->axis.y, swirl->axis.z})
      EXPECT_TRUE(c == -1 || c == 0 || c == 1);
  }
}

}  // namespace
}  // namespace marivelle::water
