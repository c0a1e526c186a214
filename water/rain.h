#pragma once
// Rain: one drop at a random place whenever the countdown runs out.

#include "settings/settings.h"
#include "water/height_field.h"
#include "water/random_source.h"

namespace marivelle::water {

// Seconds between two drops at the given density: 10 / density in single precision.
float rainPeriod(int rainDensity);

// One frame of rain. While rain is off the countdown keeps its value. When it runs out it
// restarts at the full period (nothing carries over, so at most one drop falls per frame)
// and a drop falls at x then y drawn from the source, keeping `waveWidth` from the edges.
// Returns whether a drop fell. A density or width below 1, or a field too small to hold a
// drop away from its edges, lets no drop fall.
bool updateRain(float elapsedSeconds, const settings::Settings& settings, HeightField& field,
                RandomSource& random, float& rainCountdown);

}  // namespace marivelle::water
