#pragma once
// The velocity fields that steer the wave sources. Each kind draws a new enabled state and
// new parameters from the engine's random source when the effect changes; the number and
// order of draws are part of the program's behaviour.

#include <memory>
#include <vector>

#include "water/random_source.h"
#include "water/vec3.h"

namespace marivelle::water {

class FlowField {
 public:
  virtual ~FlowField() = default;
  virtual Vec3 velocityAt(Vec3 position) const = 0;
  virtual void randomize(RandomSource& random) = 0;
  bool enabled = true;
};

// Away from (or, with a negative strength, toward) a point.
class RadialField : public FlowField {
 public:
  Vec3 velocityAt(Vec3 p) const override;
  void randomize(RandomSource& random) override;
  float strength = 1;
  Vec3 point{};
};

// Round an axis line through `origin`.
class SwirlField : public FlowField {
 public:
  Vec3 velocityAt(Vec3 p) const override;
  void randomize(RandomSource& random) override;
  float strength = 1;
  Vec3 axis{0, 0, 1};
  Vec3 origin{};
};

// The same velocity everywhere.
class DriftField : public FlowField {
 public:
  Vec3 velocityAt(Vec3 p) const override;
  void randomize(RandomSource& random) override;
  Vec3 direction{0, 0, -1};
  float strength = 1;
};

// One of sixteen planar patterns of x, y (and, for the last, z).
class PatternField : public FlowField {
 public:
  Vec3 velocityAt(Vec3 p) const override;
  void randomize(RandomSource& random) override;
  int mode = 0;
  float strength = 1;
};

// A direction whose components are each -1, 0 or 1, not all zero.
Vec3 randomUnitSteps(RandomSource& random);

// The fields in the order they are summed and re-randomized: the one added last first.
struct FlowFieldSet {
  float countdown = 10;
  float period = 10;
  bool anyEnabled = true;
  std::vector<std::unique_ptr<FlowField>> fields;

  void addField(std::unique_ptr<FlowField> field);
  // The sum of the enabled fields' velocities.
  Vec3 velocityAt(Vec3 position) const;
  // Counts the effect period down; below zero every field is re-randomized and the next
  // change comes after `period`, or after 15 s when every field came out disabled.
  void updateEffect(float elapsedSeconds, RandomSource& random);
};

}  // namespace marivelle::water
