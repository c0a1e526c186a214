/*
 * Turns the command line into one RenderOptions or a message saying what is wrong. The loop takes
 * options in any order, splits them into name and value and checks each value by itself; rules
 * between options wait until the loop has ended. A repeated option overwrites the earlier one.
 * Except after --help, the result keeps two rules that renderFrames builds on: `out` is empty when
 * `overlayOut` is set, and `every` is above 0 exactly when `out` is a pattern.
 */
#include "tools/marivelle_render/render_options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "tools/marivelle_render/frame_names.h"

namespace marivelle::render {
namespace {

// The whole text must be the number: from_chars skips no spaces and takes no plus sign, and the
// `ptr == end` test refuses "60x". A number too large for T comes back as an error instead of
// wrapping, and a minus sign is refused for unsigned types.
template <class T>
bool parseInteger(std::string_view text, T* out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *out);
  return ec == std::errc() && ptr == end;
}

// strtod also reads "inf" and "nan", so the result must be finite. Comparing `end` with the full
// length refuses trailing text, as in "0.5s". Sign and range are left to the caller.
bool parseSeconds(const std::string& text, double* out) {
  if (text.empty() || text.size() > 64) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Splits at the first x, so "640x480x2" leaves "480x2" for the height, which parseInteger refuses.
// `width` may already be written when the height fails, so the outputs count only when this
// returns true.
bool parseSize(std::string_view text, int* width, int* height) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return false;
  return parseInteger(text.substr(0, x), width) && parseInteger(text.substr(x + 1), height);
}

}  // namespace

std::string_view overlayKindName(OverlayKind kind) {
  switch (kind) {
    case OverlayKind::Uyvy:
      return "uyvy";
    case OverlayKind::Yuy2:
      return "yuy2";
    case OverlayKind::Rgb:
      return "rgb";
  }
  // Reached only by a value outside the enumerators; it falls back to the default format.
  return "uyvy";
}

// The limits and defaults are written out in this text and in the messages of parseRenderOptions.
// A change to kMinSide, kMaxSide, kMaxStep, kMaxFrames or a default in RenderOptions has to be
// repeated there by hand.
std::string renderUsage() {
  return "Usage: marivelle-render [options] --out FILE.png\n"
         "       marivelle-render [options] --overlay-out FILE [--overlay-format yuy2|uyvy|rgb]\n"
         "Runs Marivelle headless, on an in-memory screen: its window mode, writing its frames as "
         "PNG,\n"
         "or its desktop mode, writing the overlay of the last frame as it was converted.\n"
         "\n"
         "  --size WxH       size of the screen in pixels (default 320x240; 8 to 8192 a side)\n"
         "  --seed N         seed of the random source (default: the run's own tick count)\n"
         "  --step SECONDS   time from one frame to the next (default 1/60 s; above 0, at most "
         "10)\n"
         "  --frames N       frames to run (default 60; 1 to 1000000)\n"
         "  --pictures DIR   folder of the pictures to show (default: the stored folder, else\n"
         "                   the two built-in pictures)\n"
         "  --registry PATH  read the options from this store file instead of using the defaults;\n"
         "                   the file is not changed\n"
         "  --out FILE       where the last frame is written, or with --every a pattern with one\n"
         "                   %d field such as 'frame-%05d.png'\n"
         "  --every K        write every K-th frame (K, 2K, ...) to the pattern of --out; a "
         "pattern\n"
         "                   without --every writes every frame\n"
         "  --overlay-out FILE\n"
         "                   run desktop mode and write the overlay of the last frame to FILE: "
         "one\n"
         "                   text line 'overlay FORMAT WIDTH HEIGHT PITCH' (format yuy2, uyvy or\n"
         "                   rgb, the pitch in bytes), then HEIGHT rows of PITCH bytes; rgb rows\n"
         "                   hold 4 bytes a pixel: blue, green, red, unused\n"
         "  --overlay-format F\n"
         "                   the one overlay format the in-memory display offers (default uyvy)\n"
         "  --help           show this text\n"
         "\n"
         "The same arguments give the same files on every run. Exit status: 0 done, 1 the run\n"
         "failed, 2 bad arguments.\n";
}

std::optional<RenderOptions> parseRenderOptions(const std::vector<std::string>& args,
                                                std::string* error, bool* help) {
  RenderOptions o;
  *help = false;
  bool everyGiven = false, formatGiven = false;
  const auto fail = [error](std::string message) -> std::optional<RenderOptions> {
    *error = std::move(message);
    return std::nullopt;
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    bool hasValue = false;
    // Only arguments that begin with "--" are split, and at the first "=", so "--out=a=b.png"
    // gives the value "a=b.png". "--out=" counts as having a value, an empty one, which the
    // option's own check then refuses.
    if (const std::size_t eq = name.find('=');
        name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    if (name == "--help" || name == "-h") {
      *help = true;
      // Returns at once, with later arguments unread and the rules between options unchecked. The
      // caller therefore has to look at `help` before it uses the options.
      return o;
    }
    const bool known = name == "--size" || name == "--seed" || name == "--step" ||
                       name == "--frames" || name == "--every" || name == "--pictures" ||
                       name == "--registry" || name == "--out" || name == "--overlay-out" ||
                       name == "--overlay-format";
    // Tested before a value is fetched, so an unknown last argument is reported as unknown and not
    // as lacking a value.
    if (!known) return fail("unknown argument '" + args[i] + "'");
    if (!hasValue) {
      if (i + 1 >= args.size()) return fail(name + " needs a value");
      // Advances the loop's own index, so the value is not read again as an option.
      value = args[++i];
    }

    if (name == "--size") {
      if (!parseSize(value, &o.width, &o.height) || o.width < kMinSide || o.height < kMinSide ||
          o.width > kMaxSide || o.height > kMaxSide)
        return fail("--size wants WxH with each side from 8 to 8192, not '" + value + "'");
    } else if (name == "--seed") {
      // The number is parsed into a local because `o.seed` is optional: a given 0 is a seed, while
      // an empty one means that none was asked for.
      std::uint32_t seed = 0;
      if (!parseInteger(std::string_view(value), &seed))
        return fail("--seed wants a number from 0 to 4294967295");
      o.seed = seed;
    } else if (name == "--step") {
      if (!parseSeconds(value, &o.step) || !(o.step > 0) || o.step > kMaxStep)
        return fail("--step wants seconds above 0 and at most 10, not '" + value + "'");
    } else if (name == "--frames") {
      if (!parseInteger(std::string_view(value), &o.frames) || o.frames < 1 ||
          o.frames > kMaxFrames)
        return fail("--frames wants a number from 1 to 1000000");
    } else if (name == "--every") {
      if (!parseInteger(std::string_view(value), &o.every) || o.every < 1 || o.every > kMaxFrames)
        return fail("--every wants a number from 1 to 1000000");
      everyGiven = true;
    } else if (name == "--pictures") {
      if (value.empty()) return fail("--pictures wants a folder");
      o.pictures = value;
    } else if (name == "--registry") {
      if (value.empty()) return fail("--registry wants a file");
      o.registry = value;
    } else if (name == "--overlay-out") {
      if (value.empty()) return fail("--overlay-out wants a file name");
      o.overlayOut = value;
    } else if (name == "--overlay-format") {
      const OverlayKind kinds[] = {OverlayKind::Uyvy, OverlayKind::Yuy2, OverlayKind::Rgb};
      bool found = false;
      for (const OverlayKind kind : kinds) {
        if (value == overlayKindName(kind)) {
          o.overlayFormat = kind;
          found = true;
        }
      }
      if (!found) return fail("--overlay-format wants yuy2, uyvy or rgb, not '" + value + "'");
      formatGiven = true;
    } else {
      // The last branch is --out, the one name of the `known` list without a test above. A name
      // added to that list needs its own branch, or its value would end up in `o.out`.
      if (value.empty()) return fail("--out wants a file name");
      o.out = value;
    }
  }

  if (!o.overlayOut.empty()) {
    // `everyGiven` is needed besides `o.every` because the pattern rule below sets `o.every`
    // itself when the option is absent.
    if (!o.out.empty() || everyGiven)
      return fail(
          "--overlay-out runs desktop mode, which shows no window frames: leave out --out and "
          "--every");
  } else if (formatGiven) {
    return fail("--overlay-format needs --overlay-out, the file the overlay goes to");
  }
  if (o.out.empty() && o.overlayOut.empty())
    return fail("--out is missing: say where the frame goes");
  if (!o.out.empty() && FrameNames::looksLikePattern(o.out)) {
    // The parsed names are dropped here; this only makes sure that renderFrames can parse the same
    // text again.
    if (!FrameNames::parse(o.out))
      return fail("--out '" + o.out +
                  "' must hold exactly one %d field (such as %05d) and no other %");
    // A pattern alone writes every frame. With --every 5 the 5 stays, and frames 5, 10, 15 and so
    // on are written.
    if (!everyGiven) o.every = 1;
  } else if (everyGiven) {
    return fail("--every needs an --out pattern with one %d field, such as 'frame-%05d.png'");
  }
  if (o.pictures.size() > 1023)
    return fail("--pictures: the folder's path is longer than 1023 bytes");
  return o;
}

}  // namespace marivelle::render
