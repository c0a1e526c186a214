#pragma once
// Picture 110: rounded pebbles of warm and grey tones on rippled sand, seen from above in
// shallow sunlit water: soft shading and shadows, a wet sheen, caustic light over all.

#include "canvas.h"

namespace marivelle::tools {

Canvas paintSunlitPebbles(int width, int height);

}  // namespace marivelle::tools
