/*
 * Moves a swarm of point sources through a combination of flow fields and stamps them as drops
 * into the height field. Each source has a position and a remaining life, both drawn from the
 * random generator when it is placed. update() ages and moves the sources, and stampDrops() then
 * reads their positions without changing them. createWaveSources() builds a group and fills it
 * with its flow fields.
 */
#include "water/wave_sources.h"

namespace marivelle::water {

WaveSourceGroup::WaveSourceGroup(unsigned count, RandomSource& random) : random_(random) {
  sources_.resize(count);
  placeAll();
}

// The three draws are separate statements, which fixes their order as x, y, z. The offsets fill a
// box around center_, so a corner can lie farther away than radius_; update() then places that
// source again.
Vec3 WaveSourceGroup::randomPosition() {
  const float x = static_cast<float>(random_.next()) * kPlacementScale - 1.0f;
  const float y = static_cast<float>(random_.next()) * kPlacementScale - 1.0f;
  const float z = static_cast<float>(random_.next()) * kPlacementScale - 1.0f;
  return center_ + radius_ * Vec3{x, y, z};
}

float WaveSourceGroup::randomLife() {
  return 30.0f + static_cast<float>(random_.next()) * kLifeScale;
}

void WaveSourceGroup::placeAll() {
  for (WaveSource& source : sources_) {
    source.position = randomPosition();
    source.life = randomLife();
  }
}

void WaveSourceGroup::setRadius(float radius) {
  radius_ = radius;
  center_ = {};
  placeAll();
}

void WaveSourceGroup::resize(unsigned count) {
  sources_.assign(count, WaveSource{});
  placeAll();
}

// Sets the countdown along with the period, so a full new period starts now.
void WaveSourceGroup::setEffectPeriod(float seconds) {
  fields_.countdown = seconds;
  fields_.period = seconds;
}

void WaveSourceGroup::update(float elapsedSeconds) {
  for (WaveSource& source : sources_) {
    source.life -= elapsedSeconds;
    if (source.life <= 0) {
      source.position = randomPosition();
      source.life = randomLife();
      continue;
    }
    const Vec3 velocity = fields_.velocityAt(source.position);
    // With no velocity anywhere the rest of the swarm would not move either: the frame's
    // movement ends here and the remaining sources keep their place and their life.
    if (velocity == Vec3{}) break;
    // Only the direction of the velocity counts: (3, 4, 0) becomes (0.6, 0.8, 0), and the step is
    // speed_ long.
    source.position += speed_ * normalize(velocity);
    // A squared distance, so this catches sources within 2 units of the coordinate origin, not of
    // center_.
    if (dot(source.position, source.position) < 4.0f) {
      source.position = randomPosition();
      source.life = randomLife();
    }
    // Leaving the radius changes the position only; the life runs on.
    if (length(source.position - center_) >= radius_) source.position = randomPosition();
  }
  // Reached after the early break too, so the effect keeps its time when the sources stand still.
  fields_.updateEffect(elapsedSeconds, random_);
}

void WaveSourceGroup::stampDrops(HeightField& field, int waveWidth, int intensity) const {
  if (!field.isAllocated()) return;
  const int w = field.width();
  const int h = field.height();
  const auto r = static_cast<std::uint32_t>(waveWidth);
  // Integer division: a width of 801 gives 400.
  const double halfWidth = w / 2;
  const double halfHeight = h / 2;
  for (const WaveSource& source : sources_) {
    const auto x = static_cast<std::int64_t>(halfWidth + source.position.x);
    const auto y = static_cast<std::int64_t>(halfHeight + source.position.y);
    // Compared as unsigned 32-bit numbers, so a source left of or above the field fails.
    const auto ux = static_cast<std::uint32_t>(x);
    const auto uy = static_cast<std::uint32_t>(y);
    // Both bounds are strict: with w = 800 and r = 4, columns 5 to 795 pass.
    if (r < ux && ux < static_cast<std::uint32_t>(w) - r && r < uy &&
        uy < static_cast<std::uint32_t>(h) - r)
      field.addDrop(static_cast<int>(ux), static_cast<int>(uy), waveWidth, intensity);
  }
}

std::unique_ptr<WaveSourceGroup> createWaveSources(unsigned waveNumber, RandomSource& random) {
  auto group = std::make_unique<WaveSourceGroup>(waveNumber, random);
  // Randomizes before the move, which leaves the pointer empty.
  auto add = [&](std::unique_ptr<FlowField> field) {
    field->randomize(random);
    group->addField(std::move(field));
  };
  for (int i = 0; i < 3; ++i) {
    auto swirl = std::make_unique<SwirlField>();
    swirl->origin = {};
    swirl->strength = -1;
    add(std::move(swirl));
  }
  for (int i = 0; i < 3; ++i) {
    auto drift = std::make_unique<DriftField>();
    drift->strength = 0.5f;
    add(std::move(drift));
  }
  auto radial = std::make_unique<RadialField>();
  radial->point = {};
  radial->strength = 1;
  add(std::move(radial));
  for (float strength : {1.0f, 0.25f}) {
    auto pattern = std::make_unique<PatternField>();
    pattern->strength = strength;
    add(std::move(pattern));
  }
  return group;
}

}  // namespace marivelle::water
