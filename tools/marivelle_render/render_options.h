#pragma once
// The command line of marivelle-render.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marivelle::render {

struct RenderOptions {
  int width = 320;
  int height = 240;
  std::optional<std::uint32_t> seed;
  double step = 1.0 / 60;
  int frames = 60;
  int every = 0;  // 0: only the last frame, to `out` as it stands
  std::string pictures;
  std::string registry;
  std::string out;
};

inline constexpr int kMinSide = 8;
inline constexpr int kMaxSide = 8192;
inline constexpr int kMaxFrames = 1'000'000;
inline constexpr double kMaxStep = 10.0;

// The options, or nothing with `error` saying what is wrong. `help` is set for --help.
std::optional<RenderOptions> parseRenderOptions(const std::vector<std::string>& args,
                                                std::string* error, bool* help);

std::string renderUsage();

}  // namespace marivelle::render
