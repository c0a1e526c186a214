/*
 * Counts a timer down by the frame's elapsed seconds and, when it reaches zero, restarts it and
 * stamps one drop on a random cell of the field.
 */
#include "water/rain.h"

namespace marivelle::water {

float rainPeriod(int rainDensity) {
  return rainDensity >= 1 ? 10.0f / static_cast<float>(rainDensity) : 10.0f;
}

bool updateRain(float elapsedSeconds, const settings::Settings& settings, HeightField& field,
                RandomSource& random, float& rainCountdown) {
  if (!settings.rainEnabled) return false;
  if (settings.rainDensity < 1 || settings.waveWidth < 1) return false;
  rainCountdown -= elapsedSeconds;
  if (rainCountdown > 0.0f) return false;
  rainCountdown = rainPeriod(settings.rainDensity);

  const int r = settings.waveWidth;
  const int w = field.width();
  const int h = field.height();
  // Keeps both ranges non-empty: with w = 21 and r = 10, x can only be 10.
  if (!field.isAllocated() || w <= 2 * r || h <= 2 * r) return false;
  const int x = static_cast<int>(randomRange(random, r, w - r));
  const int y = static_cast<int>(randomRange(random, r, h - r));
  field.addDrop(x, y, r, settings.intensity);
  return true;
}

}  // namespace marivelle::water
