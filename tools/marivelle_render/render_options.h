#pragma once
// The command line of marivelle-render.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marivelle::render {

enum class OverlayKind { Uyvy, Yuy2, Rgb };

// "uyvy", "yuy2", "rgb".
std::string_view overlayKindName(OverlayKind kind);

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
  // Desktop mode instead: the converted overlay of the last frame goes to this file, raw
  // after a one-line header, in the format the in-memory display offers.
  std::string overlayOut;
  OverlayKind overlayFormat = OverlayKind::Uyvy;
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
