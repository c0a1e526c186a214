#pragma once
// The swarm of invisible wave sources. Each source moves through the summed flow fields and
// stamps one drop per frame where it projects onto the water, so each draws a rippling trail.
// Sources live 30 to 60 seconds; they are placed anew when their life ends, when they come
// within 2 of the centre and when they stray `radius` away from it.

#include <cstdint>
#include <vector>

#include "water/flow_fields.h"
#include "water/height_field.h"
#include "water/random_source.h"
#include "water/vec3.h"

namespace marivelle::water {

struct WaveSource {
  Vec3 position;
  float life = 0;  // seconds left
};

// The single-precision numbers nearest to 2 / 32767 and 30 / 32767.
inline constexpr float kPlacementScale = 0x1p-14f + 0x1p-29f;
inline const float kLifeScale = static_cast<float>(30.0 / 32767.0);

class WaveSourceGroup {
 public:
  // `count` sources placed at random, each given a random life; the fields start empty.
  WaveSourceGroup(unsigned count, RandomSource& random);

  Vec3 randomPosition();
  float randomLife();

  void setSpeed(float speed) { speed_ = speed; }
  // Places every source anew, in order.
  void setRadius(float radius);
  // A new number of sources, all placed anew; the fields stay.
  void resize(unsigned count);
  void setEffectPeriod(float seconds);
  void addField(std::unique_ptr<FlowField> field) { fields_.addField(std::move(field)); }

  // One frame's movement, then the effect timer.
  void update(float elapsedSeconds);
  // One drop of radius `waveWidth` per source that projects onto the water far enough from
  // its edges, measured from the field's centre.
  void stampDrops(HeightField& field, int waveWidth, int intensity) const;

  const std::vector<WaveSource>& sources() const { return sources_; }
  std::vector<WaveSource>& sources() { return sources_; }
  const FlowFieldSet& fields() const { return fields_; }
  FlowFieldSet& fields() { return fields_; }
  unsigned count() const { return static_cast<unsigned>(sources_.size()); }
  float radius() const { return radius_; }
  float speed() const { return speed_; }
  Vec3 center() const { return center_; }

 private:
  void placeAll();

  RandomSource& random_;
  std::vector<WaveSource> sources_;
  Vec3 center_{};
  float radius_ = 300;
  float speed_ = 1;
  FlowFieldSet fields_;
};

// The group the program starts with: `waveNumber` sources and nine fields (three swirls,
// three drifts, a radial field and two patterns), each randomized once as it is added.
std::unique_ptr<WaveSourceGroup> createWaveSources(unsigned waveNumber, RandomSource& random);

}  // namespace marivelle::water
