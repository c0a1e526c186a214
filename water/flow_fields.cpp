/*
 * Computes a flow velocity as the sum of several fields and reshuffles those fields from time to
 * time. FlowFieldSet owns the fields, adds up the enabled ones for a position, and on each expired
 * countdown lets every field draw new random values. Random draws happen in list order, so that
 * order affects the outcome for a given sequence.
 */
#include "water/flow_fields.h"

namespace marivelle::water {

Vec3 randomUnitSteps(RandomSource& random) {
  Vec3 v;
  // All zeros is rejected because SwirlField divides by the axis's squared length. The result is
  // not normalised: (1, 1, 0) has length 1.41.
  do {
    v.x = static_cast<float>(random.next() % 3 - 1);
    v.y = static_cast<float>(random.next() % 3 - 1);
    v.z = static_cast<float>(random.next() % 3 - 1);
  } while (v.x == 0 && v.y == 0 && v.z == 0);
  return v;
}

Vec3 RadialField::velocityAt(Vec3 p) const { return strength * normalize(p - point); }

void RadialField::randomize(RandomSource& random) {
  enabled = random.next() % 2 == 1;
  // Flips between pushing away from the point and pulling towards it; the magnitude stays.
  if (random.next() % 2 == 0) strength = -strength;
}

Vec3 SwirlField::velocityAt(Vec3 p) const {
  // Finds the nearest point on the axis line. Axis (0, 2, 0) at the origin and p (3, 4, 0) give t
  // = 8 / 4 = 2, hence (0, 4, 0).
  const float t = dot(p - origin, axis) / dot(axis, axis);
  const Vec3 nearest = (1.0f - t) * origin + t * (origin + axis);
  return strength * normalize(cross(axis, p - nearest));
}

void SwirlField::randomize(RandomSource& random) {
  enabled = random.next() % 2 == 1;
  axis = randomUnitSteps(random);
}

// Diagonal directions drift faster, as the direction keeps its length.
Vec3 DriftField::velocityAt(Vec3) const { return strength * direction; }

void DriftField::randomize(RandomSource& random) {
  enabled = random.next() % 2 == 1;
  direction = randomUnitSteps(random);
}

Vec3 PatternField::velocityAt(Vec3 p) const {
  const float x = p.x, y = p.y, z = p.z;
  float fx = 0, fy = 0;
  switch (mode) {
    case 0: fx = 2 * x; fy = -y; break;
    case 1: fx = -x; fy = 2 * y; break;
    case 2: fx = x + y; fy = x - y; break;
    case 3: fx = x + y; fy = -x - y; break;
    case 4: fx = x + y; fy = y - x; break;
    case 5: fx = x - y; fy = x + y; break;
    case 6: fx = x - y; fy = y - x; break;
    case 7: fx = x - y; fy = -x - y; break;
    case 8: fx = y - x; fy = -x - y; break;
    case 9: fx = y - x; fy = x - y; break;
    case 10: fx = y - x; fy = x + y; break;
    case 11: fx = -x - y; fy = x + y; break;
    case 12: fx = -x - y; fy = x - y; break;
    case 13: fx = -x - y; fy = y - x; break;
    case 14: fx = 2 * x; fy = -2 * y; break;
    case 15: fx = -y * z; fy = x * z; break;
    default: break;
  }
  return strength * normalize({fx, fy, 0});
}

void PatternField::randomize(RandomSource& random) {
  mode = random.next() % 16;
  enabled = random.next() % 2 == 1;
}

void FlowFieldSet::addField(std::unique_ptr<FlowField> field) {
  fields.insert(fields.begin(), std::move(field));
}

Vec3 FlowFieldSet::velocityAt(Vec3 position) const {
  Vec3 sum{};
  for (const auto& field : fields)
    if (field->enabled) sum += field->velocityAt(position);
  return sum;
}

void FlowFieldSet::updateEffect(float elapsedSeconds, RandomSource& random) {
  countdown -= elapsedSeconds;
  if (!(countdown < 0)) return;
  anyEnabled = false;
  for (const auto& field : fields) {
    field->randomize(random);
    anyEnabled = anyEnabled || field->enabled;
  }
  // With no field enabled, or none present, the next try comes after 15 seconds instead of a full
  // period.
  countdown = anyEnabled ? period : 15.0f;
}

}  // namespace marivelle::water
