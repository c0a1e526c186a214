/*
 * Draws lists of textured, shaded triangles into a 32-bit target in software. drawTriangleList
 * settles once per call what the states amount to and picks shortcuts for the common ones.
 * drawTriangle turns three vertices into fixed-point edge functions and interpolation planes, and
 * drawRows solves the edges for the covered span of each row and sends its pixels through
 * shadePixel. The shortcuts travel as template arguments, so the pixel loop does not test for them
 * again. A Batch carries the resolved states and the count of written pixels through these steps
 * and ends with the call.
 */
#include "gfx/rasterizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace marivelle::gfx {
namespace {

// shadePixel copies whole words into the target, so blue lands in a pixel's first byte only on a
// little-endian machine.
static_assert(std::endian::native == std::endian::little, "pixels are written as little-endian words");

// Vertices are snapped to 1/256 of a pixel. The edge functions are then exact integers, and two
// triangles with a common edge agree on which side of it a pixel lies.
constexpr int kSubpixelBits = 8;
constexpr std::int64_t kSubpixelOne = std::int64_t{1} << kSubpixelBits;
constexpr float kMaxCoordinate = 1048576.0f;  // 2^20 pixels keeps every edge product below 2^60
// 2^24, up to which a float holds each whole number exactly; it is also well inside the range of
// the cast in floorToInt.
constexpr float kMaxTexelCoordinate = 16777216.0f;

// Channels run from 0 to 255 but are kept in 32 bits, so products and sums of products fit without
// casts. The order a, r, g, b matters, because pixels are built with bare braces throughout.
struct Rgba {
  std::uint32_t a, r, g, b;
};

// 0x80FF4020 becomes a = 128, r = 255, g = 64, b = 32, and pack puts it back together.
constexpr Rgba unpack(std::uint32_t c) { return {c >> 24, (c >> 16) & 255, (c >> 8) & 255, c & 255}; }
constexpr std::uint32_t pack(const Rgba& p) { return (p.a << 24) | (p.r << 16) | (p.g << 8) | p.b; }

// round(x / 255), saturating at 255 for any sum of two 8-bit products.
constexpr std::uint32_t divideBy255Saturated(std::uint32_t x) { return x >= 65025 ? 255 : divideBy255(x); }

// Rounds towards minus infinity, where C++ division rounds towards zero: -7 over 4 is -((7 + 3) /
// 4) = -2, not -1. Spans and boxes that begin left of or above the target depend on it.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
// 7 over 4 is -floorDiv(-7, 4) = 2.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); }

std::uint32_t toChannel(float v) {
  // Written as a negated test so that NaN gives 0 as well; casting NaN to an integer is undefined.
  // Interpolated colours can stray slightly outside 0 to 255 through rounding, hence both limits.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<std::uint32_t>(v + 0.5f);
}

// The depth test's version. If either side is NaN, the comparison passes only for NotEqual and the
// default.
[[gnu::always_inline]] inline bool compare(Cmp func, float value, float reference) {
  switch (func) {
    case Cmp::Never: return false;
    case Cmp::Less: return value < reference;
    case Cmp::Equal: return value == reference;
    case Cmp::LessEqual: return value <= reference;
    case Cmp::Greater: return value > reference;
    case Cmp::NotEqual: return value != reference;
    case Cmp::GreaterEqual: return value >= reference;
    default: return true;  // Always, and values we do not know
  }
}

// The alpha test's version, on whole numbers from 0 to 255, so Equal is exact.
[[gnu::always_inline]] inline bool compare(Cmp func, std::uint32_t value, std::uint32_t reference) {
  switch (func) {
    case Cmp::Never: return false;
    case Cmp::Less: return value < reference;
    case Cmp::Equal: return value == reference;
    case Cmp::LessEqual: return value <= reference;
    case Cmp::Greater: return value > reference;
    case Cmp::NotEqual: return value != reference;
    case Cmp::GreaterEqual: return value >= reference;
    default: return true;
  }
}

// Masks the modifiers off, so a complemented or alpha-replicated texture counts too.
bool namesTexture(std::uint32_t arg) { return (arg & kTaSelectMask) == kTaTexture; }

// True for whatever combines both arguments, sums, differences and unknown operations included,
// not just for products.
bool isProduct(TextureOp op) {
  switch (op) {
    case TextureOp::SelectArg1:
    case TextureOp::SelectArg2:
    case TextureOp::Disable: return false;
    default: return true;
  }
}

// The stage as it behaves without a texture: see drawTriangleList.
void dropTexture(TextureOp& op, std::uint32_t& arg1, std::uint32_t& arg2) {
  const bool t1 = namesTexture(arg1);
  const bool t2 = namesTexture(arg2);
  // A selected texture turns into the current colour and keeps its modifiers: 0x12 becomes 0x11.
  if (op == TextureOp::SelectArg1 && t1) arg1 = (arg1 & ~kTaSelectMask) | kTaCurrent;
  if (op == TextureOp::SelectArg2 && t2) arg2 = (arg2 & ~kTaSelectMask) | kTaCurrent;
  if (!isProduct(op)) return;
  // An operation on two arguments falls back to the one that is not a texture, so texture times
  // diffuse becomes plain diffuse. If both are textures, the current colour passes unmodified.
  if (t1 && t2) {
    op = TextureOp::SelectArg1;
    arg1 = kTaCurrent;
  } else if (t1) {
    op = TextureOp::SelectArg2;
  } else if (t2) {
    op = TextureOp::SelectArg1;
  }
}

#define MARIVELLE_HOT [[gnu::always_inline]] inline

// floor for values well inside the int range, without a call into the maths library.
MARIVELLE_HOT int floorToInt(float t) {
  // The cast rounds towards zero, which is one too high for negative fractions: -1.25 gives -1,
  // and the correction makes it -2. NaN and values beyond int must be kept out; the callers pass
  // through limit first.
  const int i = static_cast<int>(t);
  return i - (static_cast<float>(i) > t ? 1 : 0);
}

// Takes channels from 0 to 255 and brings each result back into that range: Modulate2x of 200 and
// 200 is 2 x 157 = 314, cut to 255.
MARIVELLE_HOT std::uint32_t combine(TextureOp op, std::uint32_t x, std::uint32_t y) {
  switch (op) {
    case TextureOp::SelectArg1: return x;
    case TextureOp::SelectArg2: return y;
    case TextureOp::Modulate2x: return std::min<std::uint32_t>(255, 2 * divideBy255(x * y));
    case TextureOp::Modulate4x: return std::min<std::uint32_t>(255, 4 * divideBy255(x * y));
    case TextureOp::Add: return std::min<std::uint32_t>(255, x + y);
    // 128 counts as zero here: 200 with 128 stays 200, while 50 with 50 is -28 and ends at 0. The
    // casts to int let the sum go negative.
    case TextureOp::AddSigned: return static_cast<std::uint32_t>(std::clamp<int>(int(x) + int(y) - 128, 0, 255));
    case TextureOp::AddSigned2x:
      return static_cast<std::uint32_t>(std::clamp<int>(2 * (int(x) + int(y) - 128), 0, 255));
    // Compares first because an unsigned difference below zero would wrap to a huge value.
    case TextureOp::Subtract: return x > y ? x - y : 0;
    default: return divideBy255(x * y);  // Modulate, and operations we do not know
  }
}

// Returns a factor from 0 to 255, where 255 stands for one. The colour factors mean the channel at
// hand, so for the alpha channel they are alphas.
MARIVELLE_HOT std::uint32_t blendFactor(Blend factor, std::uint32_t srcChannel, std::uint32_t dstChannel,
                                        const Rgba& src, const Rgba& dst, bool alphaChannel) {
  switch (factor) {
    case Blend::Zero: return 0;
    case Blend::One: return 255;
    case Blend::SrcColor: return srcChannel;
    case Blend::InvSrcColor: return 255 - srcChannel;
    case Blend::SrcAlpha: return src.a;
    case Blend::InvSrcAlpha: return 255 - src.a;
    case Blend::DestAlpha: return dst.a;
    case Blend::InvDestAlpha: return 255 - dst.a;
    case Blend::DestColor: return dstChannel;
    case Blend::InvDestColor: return 255 - dstChannel;
    // Source alpha 200 over destination alpha 100 gives min(200, 155) = 155 for the colours; the
    // alpha channel takes one.
    case Blend::SrcAlphaSat: return alphaChannel ? 255 : std::min(src.a, 255 - dst.a);
    default: return 255;
  }
}

// Reads a texture at coordinates where 1.0 is its whole width or height. It keeps a pointer to the
// texels and no copy, so they must outlive it.
class Sampler {
 public:
  Sampler(const RasterTexture& texture, const RasterState& state)
      : texels_(texture.texels), width_(texture.width), height_(texture.height),
        addressU_(state.addressU), addressV_(state.addressV), border_(state.borderColor),
        wrapMaskU_(wrapMask(state.addressU, texture.width)), wrapMaskV_(wrapMask(state.addressV, texture.height)) {}

  MARIVELLE_HOT std::uint32_t point(float u, float v) const {
    // Takes the texel whose square holds the point: u = 0.3 on a width of 8 is 2.4, so texel 2.
    return fetch(floorToInt(limit(u * width_)), floorToInt(limit(v * height_)));
  }

  MARIVELLE_HOT std::uint32_t linear(float u, float v) const {
    int x0, y0;
    std::uint32_t fu, fv;
    // Texel centres lie at halves, so half a texel comes off first: u = 0.5 on a width of 4 is 2 -
    // 0.5 = 1.5, an equal mix of texels 1 and 2.
    split(u * width_ - 0.5f, &x0, &fu);
    split(v * height_ - 0.5f, &y0, &fv);
    // Each of the four passes through the address mode by itself, so at an edge a wrapped texture
    // mixes its last column with its first and a bordered one fades into the border colour.
    const Rgba c00 = unpack(fetch(x0, y0)), c10 = unpack(fetch(x0 + 1, y0));
    const Rgba c01 = unpack(fetch(x0, y0 + 1)), c11 = unpack(fetch(x0 + 1, y0 + 1));
    return pack({mix(c00.a, c10.a, c01.a, c11.a, fu, fv), mix(c00.r, c10.r, c01.r, c11.r, fu, fv),
                 mix(c00.g, c10.g, c01.g, c11.g, fu, fv), mix(c00.b, c10.b, c01.b, c11.b, fu, fv)});
  }

 private:
  // Wrapping on a power-of-two side is a mask; -1 when it is not.
  static int wrapMask(TextureAddress mode, int n) {
    // Whatever is not one of the other modes wraps, unknown numbers included; this has to agree
    // with the default in address.
    const bool wraps = mode != TextureAddress::Clamp && mode != TextureAddress::Border &&
                       mode != TextureAddress::Mirror && mode != TextureAddress::MirrorOnce;
    // n & (n - 1) is 0 only for powers of two. Width 8 gives mask 7, which handles negative
    // indices too: -1 & 7 = 7, the last texel. Width 6 gives -1 and takes the remainder instead.
    return wraps && n > 0 && (n & (n - 1)) == 0 ? n - 1 : -1;
  }

  MARIVELLE_HOT static std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                                         std::uint32_t fu, std::uint32_t fv) {
    // The weights are parts of 256 on both axes, so the sum is scaled by 65536, and 32768 rounds
    // it. At most 255 x 65536 + 32768 is reached, which fits in 32 bits.
    const std::uint32_t top = a * (256 - fu) + b * fu;
    const std::uint32_t bottom = c * (256 - fu) + d * fu;
    return (top * (256 - fv) + bottom * fv + 32768) >> 16;
  }

  MARIVELLE_HOT static float limit(float t) {
    if (!(t >= -kMaxTexelCoordinate)) return -kMaxTexelCoordinate;  // also NaN
    if (!(t <= kMaxTexelCoordinate)) return kMaxTexelCoordinate;
    return t;
  }

  // Integer texel and 8-bit fraction of a texel-space coordinate.
  MARIVELLE_HOT static void split(float t, int* whole, std::uint32_t* fraction) {
    t = limit(t);
    int i = floorToInt(t);
    std::uint32_t w = static_cast<std::uint32_t>((t - static_cast<float>(i)) * 256.0f + 0.5f);
    // Rounding can carry the fraction up to a whole texel: 2.999 gives 0.999 x 256 + 0.5 = 256.2,
    // which becomes texel 3 with fraction 0.
    if (w >= 256) {
      ++i;
      w = 0;
    }
    *whole = i;
    *fraction = w;
  }

  // The texel index an address mode gives, or -1 for the border colour.
  MARIVELLE_HOT static int address(TextureAddress mode, int mask, int i, int n) {
    if (mask >= 0) return i & mask;
    switch (mode) {
      case TextureAddress::Clamp: return std::clamp(i, 0, n - 1);
      case TextureAddress::Border: return (i < 0 || i >= n) ? -1 : i;
      case TextureAddress::Mirror: {
        // The pattern repeats after 2n texels, its second half backwards. With n = 4, index 5
        // gives 8 - 1 - 5 = 2, and index -1 gives m = 7 and texel 0.
        const int period = 2 * n;
        int m = i % period;
        if (m < 0) m += period;
        return m < n ? m : period - 1 - m;
      }
      // Mirrors about 0 once and then holds the last texel: with n = 4, index -3 gives 2 and index
      // -9 gives 8, held at 3.
      case TextureAddress::MirrorOnce: return std::min(i < 0 ? -i - 1 : i, n - 1);
      default: {  // Wrap
        // The remainder takes the sign of i, so -1 % 6 is -1 and needs n added to become texel 5.
        const int m = i % n;
        return m < 0 ? m + n : m;
      }
    }
  }

  MARIVELLE_HOT std::uint32_t fetch(int x, int y) const {
    const int ax = address(addressU_, wrapMaskU_, x, width_);
    const int ay = address(addressV_, wrapMaskV_, y, height_);
    // Only Border mode gives a negative index, and being outside on one axis is enough.
    if (ax < 0 || ay < 0) return border_;
    return texels_[static_cast<std::size_t>(ay) * width_ + ax];
  }

  const std::uint32_t* texels_;
  int width_;
  int height_;
  TextureAddress addressU_;
  TextureAddress addressV_;
  std::uint32_t border_;
  int wrapMaskU_;
  int wrapMaskV_;
};

// Where a stage argument comes from, resolved once per batch.
enum Source : std::uint8_t { kFromDiffuse, kFromTexel, kFromFactor, kFromBlack };
struct Operand {
  Source source = kFromDiffuse;
  bool replicateAlpha = false;
  bool complement = false;
};

Operand operandOf(std::uint32_t arg) {
  Operand o;
  switch (arg & kTaSelectMask) {
    case kTaTexture: o.source = kFromTexel; break;
    case kTaTFactor: o.source = kFromFactor; break;
    case kTaSpecular: o.source = kFromBlack; break;  // no specular colour is carried
    default: o.source = kFromDiffuse; break;         // diffuse, and "current" in stage 0
  }
  o.replicateAlpha = (arg & kTaAlphaReplicate) != 0;
  o.complement = (arg & kTaComplement) != 0;
  return o;
}

// The common stage set-ups and blends get their own code; the results are the same as the
// general rules'.
enum class StageKind { Diffuse, TextureTimesDiffuse, General };
// Replace covers blending switched off and the factors One with Zero; neither has to read the
// target.
enum class BlendKind { Replace, SourceOver, General };

// Refers to the caller's target and state without copying them, so it must not outlive the call.
// drawTriangleList fills it by position, which makes the member order matter.
struct Batch {
  const RasterTarget& target;
  const RasterState& state;
  const RasterTexture* texture;
  TextureOp colorOp, alphaOp;
  Operand color1, color2, alpha1, alpha2;
  bool textureUsed;
  Rgba factor;
  std::uint32_t alphaRef;
  StageKind stage;
  BlendKind blend;
  std::size_t written = 0;
};

MARIVELLE_HOT Rgba fetchOperand(const Operand& o, const Rgba* const* sources) {
  // Starts from a copy, so the modifiers leave the source alone for the other operands. With both
  // bits set, an alpha of 64 gives 191 in all four channels.
  Rgba p = *sources[o.source];
  if (o.replicateAlpha) p.r = p.g = p.b = p.a;
  if (o.complement) p = {255 - p.a, 255 - p.r, 255 - p.g, 255 - p.b};
  return p;
}

// What one pixel needs, copied out of the batch into a local: the pixel writes go through
// byte pointers, which may alias anything the compiler cannot see is local, and would
// otherwise make it reload every state for every pixel.
struct PixelContext {
  TextureOp colorOp, alphaOp;
  Operand color1, color2, alpha1, alpha2;
  Rgba factor;
  bool alphaTest;
  Cmp alphaFunc;
  std::uint32_t alphaRef;
  Cmp zFunc;
  bool zWrite;
  bool keepsAlpha;
  Blend srcBlend, destBlend;
};

PixelContext contextOf(const Batch& b) {
  const RasterState& s = b.state;
  // Filled by position, in PixelContext's order. Swapping neighbours of one type, such as the two
  // blend factors, would still compile.
  return {b.colorOp, b.alphaOp,   b.color1,          b.color2, b.alpha1,       b.alpha2,
          b.factor,  s.alphaTestEnable, s.alphaFunc, b.alphaRef, s.zFunc, s.zWriteEnable,
          b.target.keepsAlpha, s.srcBlend, s.destBlend};
}

template <StageKind kStage>
MARIVELLE_HOT Rgba stageOutput(const PixelContext& c, const Rgba& diffuse, const Rgba& texel) {
  if constexpr (kStage == StageKind::Diffuse) {
    return diffuse;
  } else if constexpr (kStage == StageKind::TextureTimesDiffuse) {
    return {divideBy255(texel.a * diffuse.a), divideBy255(texel.r * diffuse.r), divideBy255(texel.g * diffuse.g),
            divideBy255(texel.b * diffuse.b)};
  } else {
    static constexpr Rgba kBlack = {0, 0, 0, 0};
    // In the order of Source, whose values index this array.
    const Rgba* const sources[4] = {&diffuse, &texel, &c.factor, &kBlack};
    // A disabled colour operation ends the whole stage, so the alpha operation is not looked at
    // either.
    if (c.colorOp == TextureOp::Disable) return diffuse;
    Rgba out;
    const Rgba c1 = fetchOperand(c.color1, sources);
    const Rgba c2 = fetchOperand(c.color2, sources);
    out.r = combine(c.colorOp, c1.r, c2.r);
    out.g = combine(c.colorOp, c1.g, c2.g);
    out.b = combine(c.colorOp, c1.b, c2.b);
    out.a = c.alphaOp == TextureOp::Disable
                ? diffuse.a
                : combine(c.alphaOp, fetchOperand(c.alpha1, sources).a, fetchOperand(c.alpha2, sources).a);
    return out;
  }
}

// Stage 0, alpha test, depth, blend and write for one pixel; false when nothing was written.
template <StageKind kStage, BlendKind kBlend>
MARIVELLE_HOT bool shadePixel(const PixelContext& c, std::uint8_t* pixel, float* depth, const Rgba& diffuse,
                              const Rgba& texel, float z) {
  Rgba out = stageOutput<kStage>(c, diffuse, texel);
  // Comes before the depth test, so a pixel rejected here leaves its depth alone and later
  // triangles behind it can still show through.
  if (c.alphaTest && !compare(c.alphaFunc, out.a, c.alphaRef)) return false;
  if (depth != nullptr) {
    if (!compare(c.zFunc, z, *depth)) return false;
    if (c.zWrite) *depth = z;
  }

  std::uint32_t word;
  if constexpr (kBlend != BlendKind::Replace) {
    std::memcpy(&word, pixel, 4);
    Rgba dst = unpack(word);
    // A target that keeps no alpha counts as opaque whatever its fourth byte holds, so DestAlpha
    // is 255 there.
    if (!c.keepsAlpha) dst.a = 255;
    if constexpr (kBlend == BlendKind::SourceOver) {
      // The two weights add up to 255, so nothing here can exceed 255: 200 at alpha 128 over 100
      // is (25600 + 12700) / 255, about 150.
      const std::uint32_t a = out.a, ia = 255 - a;
      out = {divideBy255(out.a * a + dst.a * ia), divideBy255(out.r * a + dst.r * ia),
             divideBy255(out.g * a + dst.g * ia), divideBy255(out.b * a + dst.b * ia)};
    } else {
      // Two free factors can add up to more than one, hence the saturation: One with One on 200
      // and 100 is 76500, over 65025, and gives 255.
      const auto mix = [&](std::uint32_t sc, std::uint32_t dc, bool alpha) {
        return divideBy255Saturated(sc * blendFactor(c.srcBlend, sc, dc, out, dst, alpha) +
                                    dc * blendFactor(c.destBlend, sc, dc, out, dst, alpha));
      };
      // mix reads the source from out by reference, which works because the four channels are
      // computed before out is assigned.
      out = {mix(out.a, dst.a, true), mix(out.r, dst.r, false), mix(out.g, dst.g, false), mix(out.b, dst.b, false)};
    }
  }
  if (!c.keepsAlpha) out.a = 255;
  word = pack(out);
  std::memcpy(pixel, &word, 4);
  return true;
}

// A value interpolated over the triangle: value(px, py) = base + dx*(px - x0) + dy*(py - y0).
struct Plane {
  double base = 0, dx = 0, dy = 0;
};

// Solves for the slopes with determinants. area is twice the signed triangle area in square
// pixels, for this same vertex order, and must not be 0. For (0,0), (4,0), (0,4) with values 0, 8,
// 0 it is 16, so dx = 8 x 4 / 16 = 2 and dy = 0.
Plane makePlane(const double* x, const double* y, double area, double a0, double a1, double a2) {
  const double x1 = x[1] - x[0], y1 = y[1] - y[0], x2 = x[2] - x[0], y2 = y[2] - y[0];
  const double d1 = a1 - a0, d2 = a2 - a0;
  Plane p;
  p.base = a0;
  p.dx = (d1 * y2 - d2 * y1) / area;
  p.dy = (d2 * x1 - d1 * x2) / area;
  return p;
}

// Tests only x and y, which decide what memory is written and must fit the fixed-point range. A
// NaN in u or v is caught later by limit.
bool usable(const RasterVertex& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::fabs(v.x) <= kMaxCoordinate &&
         std::fabs(v.y) <= kMaxCoordinate;
}

// One triangle after set-up: its clipped bounding box, edge functions and planes.
struct Triangle {
  // The box includes both ends and is already cut to the target.
  std::int64_t x0, x1, y0, y1;
  // edgeRow holds the edge values at column x0 of the current row. drawRows moves it on, so a
  // Triangle is good for one pass.
  std::int64_t edgeRow[3], stepX[3], stepY[3], bias[3];
  double originX, originY;  // vertex 0, where the planes are based
  Plane colour[4];          // a, r, g, b; unused when the colour is constant
  Rgba fixedColour;
  Plane u, v, z;
  bool linear;
  bool depthTest;
};

// Without kGouraud the colour is the same for the whole triangle; without kTextured the texel
// stays white and the sampler is not asked.
template <bool kTextured, bool kGouraud, StageKind kStage, BlendKind kBlend>
void drawRows(Batch& b, Triangle& t, const Sampler& batchSampler) {
  const RasterTarget& target = b.target;
  const PixelContext context = contextOf(b);
  const Sampler sampler = batchSampler;
  const Rgba fixedColour = t.fixedColour;
  const bool linear = t.linear;
  std::size_t written = 0;
  const std::int64_t span = t.x1 - t.x0;
  for (std::int64_t y = t.y0; y <= t.y1; ++y) {
    // k counts columns from x0; each edge cuts the range down, and what remains is covered.
    std::int64_t kMin = 0, kMax = span;
    for (int e = 0; e < 3 && kMin <= kMax; ++e) {
      // Column k is inside this edge when f + stepX * k >= 0. The bias is already in f, so pixels
      // exactly on an edge need no case of their own.
      const std::int64_t f = t.edgeRow[e] + t.bias[e];
      if (t.stepX[e] > 0) {
        // The value rises along the row, so this finds the first k that reaches 0: f = -600 with
        // step 256 gives 3, since at 2 it is still -88.
        kMin = std::max(kMin, ceilDiv(-f, t.stepX[e]));
      } else if (t.stepX[e] < 0) {
        // The value falls, so once negative at x0 it stays so. Otherwise this finds the last k
        // still inside: f = 600 with step -256 gives 2.
        if (f < 0) kMax = -1;
        else kMax = std::min(kMax, floorDiv(f, -t.stepX[e]));
      } else if (f < 0) {
        kMax = -1;
      }
    }
    // Has to stand before the continue: an empty row must still move the edges on to the next one.
    for (int e = 0; e < 3; ++e) t.edgeRow[e] += t.stepY[e];
    if (kMin > kMax) continue;

    const std::int64_t firstX = t.x0 + kMin;
    const double rowX = double(firstX) - t.originX, rowY = double(y) - t.originY;
    // Worked out afresh in double for each row, so rounding does not build up down the triangle.
    const auto start = [&](const Plane& p) { return static_cast<float>(p.base + p.dx * rowX + p.dy * rowY); };
    float cStart[4] = {}, cStep[4] = {};
    if constexpr (kGouraud) {
      for (int c = 0; c < 4; ++c) {
        cStart[c] = start(t.colour[c]);
        cStep[c] = static_cast<float>(t.colour[c].dx);
      }
    }
    float uStart = 0, uStep = 0, vStart = 0, vStep = 0;
    if constexpr (kTextured) {
      uStart = start(t.u);
      uStep = static_cast<float>(t.u.dx);
      vStart = start(t.v);
      vStep = static_cast<float>(t.v.dx);
    }
    const float zStart = t.depthTest ? start(t.z) : 0.0f, zStep = static_cast<float>(t.z.dx);

    // pitch counts bytes, whereas depthPitch counts floats, since depth is a float pointer.
    std::uint8_t* pixel = target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch + 4 * firstX;
    float* depth = t.depthTest ? target.depth + static_cast<std::ptrdiff_t>(y) * target.depthPitch + firstX : nullptr;
    const std::int64_t count = kMax - kMin + 1;
    for (std::int64_t k = 0; k < count; ++k, pixel += 4) {
      // Multiplying by k instead of adding the step repeatedly keeps rounding errors from piling
      // up along a long row.
      const float fk = static_cast<float>(k);
      Rgba diffuse = fixedColour;
      if constexpr (kGouraud) {
        diffuse = {toChannel(cStart[0] + cStep[0] * fk), toChannel(cStart[1] + cStep[1] * fk),
                   toChannel(cStart[2] + cStep[2] * fk), toChannel(cStart[3] + cStep[3] * fk)};
      }
      Rgba texel = {255, 255, 255, 255};
      if constexpr (kTextured) {
        const float u = uStart + uStep * fk, v = vStart + vStep * fk;
        texel = unpack(linear ? sampler.linear(u, v) : sampler.point(u, v));
      }
      written += shadePixel<kStage, kBlend>(context, pixel, depth != nullptr ? depth + k : nullptr, diffuse, texel,
                                            zStart + zStep * fk);
    }
  }
  b.written += written;
}

template <bool kTextured, bool kGouraud>
void drawRowsFor(Batch& b, Triangle& t, const Sampler& sampler) {
  // Only a textured stage multiplies by the texture.
  const StageKind stage = kTextured || b.stage != StageKind::TextureTimesDiffuse ? b.stage : StageKind::General;
  // Turns the run-time kinds into template arguments: the switch below chooses the stage, and this
  // one the blend.
  const auto pick = [&]<StageKind kStage>() {
    switch (b.blend) {
      case BlendKind::Replace: return drawRows<kTextured, kGouraud, kStage, BlendKind::Replace>(b, t, sampler);
      case BlendKind::SourceOver: return drawRows<kTextured, kGouraud, kStage, BlendKind::SourceOver>(b, t, sampler);
      default: return drawRows<kTextured, kGouraud, kStage, BlendKind::General>(b, t, sampler);
    }
  };
  switch (stage) {
    case StageKind::Diffuse: return pick.template operator()<StageKind::Diffuse>();
    case StageKind::TextureTimesDiffuse: return pick.template operator()<StageKind::TextureTimesDiffuse>();
    default: return pick.template operator()<StageKind::General>();
  }
}

void drawTriangle(Batch& b, const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2) {
  const RasterTarget& target = b.target;
  if (!usable(v0) || !usable(v1) || !usable(v2)) return;
  const RasterVertex* v[3] = {&v0, &v1, &v2};
  std::int64_t sx[3], sy[3];
  for (int i = 0; i < 3; ++i) {
    // 10.3 becomes 2637, that is 2637/256 of a pixel.
    sx[i] = std::llround(static_cast<double>(v[i]->x) * kSubpixelOne);
    sy[i] = std::llround(static_cast<double>(v[i]->y) * kSubpixelOne);
  }
  // Twice the signed area, in units of 1/256 pixel squared.
  const std::int64_t area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
  // Also catches slivers that collapse in snapping; makePlane would divide by this.
  if (area == 0) return;
  // y grows downwards, so a positive area is a clockwise triangle on screen.
  const bool clockwise = area > 0;
  if (b.state.cull == Cull::Cw && clockwise) return;
  if (b.state.cull == Cull::Ccw && !clockwise) return;

  Triangle t;
  const std::int64_t minX = std::min({sx[0], sx[1], sx[2]}), maxX = std::max({sx[0], sx[1], sx[2]});
  const std::int64_t minY = std::min({sy[0], sy[1], sy[2]}), maxY = std::max({sy[0], sy[1], sy[2]});
  // A pixel is sampled at its whole coordinates, not half a pixel in, so a triangle from 2.3 to
  // 5.7 can cover columns 3 to 5.
  t.x0 = std::max<std::int64_t>(ceilDiv(minX, kSubpixelOne), 0);
  t.x1 = std::min<std::int64_t>(floorDiv(maxX, kSubpixelOne), target.width - 1);
  t.y0 = std::max<std::int64_t>(ceilDiv(minY, kSubpixelOne), 0);
  t.y1 = std::min<std::int64_t>(floorDiv(maxY, kSubpixelOne), target.height - 1);
  if (t.x0 > t.x1 || t.y0 > t.y1) return;

  // Edges in the order that puts the interior on their positive side.
  const int order[3] = {0, clockwise ? 1 : 2, clockwise ? 2 : 1};
  for (int e = 0; e < 3; ++e) {
    const int a = order[e], c = order[(e + 1) % 3];
    const std::int64_t dx = sx[c] - sx[a], dy = sy[c] - sy[a];
    // The cross product of the edge with the line from its start to pixel (x0, y0): positive
    // inside, 0 on the edge.
    t.edgeRow[e] = dx * (t.y0 * kSubpixelOne - sy[a]) - dy * (t.x0 * kSubpixelOne - sx[a]);
    // One column right is 256 units, so the edge value changes by -dy x 256; one row down changes
    // it by dx x 256.
    t.stepX[e] = -dy * kSubpixelOne;
    t.stepY[e] = dx * kSubpixelOne;
    // A pixel exactly on an edge is drawn only if that is a left edge, running upwards, or a top
    // edge, running right. Neighbours sharing an edge then draw it once. For the other edges the
    // bias of -1 makes 0 fail, while 1 and above still pass.
    const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    t.bias[e] = topLeft ? 0 : -1;
  }

  double px[3], py[3];
  for (int i = 0; i < 3; ++i) {
    // The planes use the snapped positions, so colours and texels fit the edges that are really
    // drawn.
    px[i] = static_cast<double>(sx[i]) / kSubpixelOne;
    py[i] = static_cast<double>(sy[i]) / kSubpixelOne;
  }
  t.originX = px[0];
  t.originY = py[0];
  // A square pixel holds 65536 square units. The sign stays, matching the given vertex order that
  // makePlane works in, not the reordered edges.
  const double areaPx = static_cast<double>(area) / static_cast<double>(kSubpixelOne * kSubpixelOne);
  const auto plane = [&](auto member) {
    return makePlane(px, py, areaPx, member(v0), member(v1), member(v2));
  };

  const bool flat = b.state.shade == ShadeMode::Flat;
  const bool gouraud = !flat && (v0.diffuse != v1.diffuse || v0.diffuse != v2.diffuse);
  if (gouraud) {
    for (int c = 0; c < 4; ++c) {
      const int shift = 24 - 8 * c;  // a, r, g, b
      t.colour[c] = plane([shift](const RasterVertex& q) { return double((q.diffuse >> shift) & 255); });
    }
  }
  // The first vertex colours a flat triangle; it also serves when the three corners agree, which
  // saves interpolating.
  t.fixedColour = unpack(v0.diffuse);

  const bool textured = b.textureUsed;
  t.linear = false;
  if (textured) {
    t.u = plane([](const RasterVertex& q) { return double(q.u); });
    t.v = plane([](const RasterVertex& q) { return double(q.v); });
    const double w = b.texture->width, h = b.texture->height;
    // The square of how many texels one pixel step crosses. A texture 64 wide over 32 pixels moves
    // 2 texels a step, so 4; anything above 1 shrinks the texture and takes minFilter, while
    // exactly 1 counts as magnified.
    const double alongX = (t.u.dx * w) * (t.u.dx * w) + (t.v.dx * h) * (t.v.dx * h);
    const double alongY = (t.u.dy * w) * (t.u.dy * w) + (t.v.dy * h) * (t.v.dy * h);
    const TextureFilter filter = std::max(alongX, alongY) > 1.0 ? b.state.minFilter : b.state.magFilter;
    // Anisotropic and the cubic filters come out as bilinear too.
    t.linear = filter != TextureFilter::None && filter != TextureFilter::Point;
  }
  t.depthTest = b.state.zEnable && target.depth != nullptr;
  if (t.depthTest) t.z = plane([](const RasterVertex& q) { return double(q.z); });

  // An untextured triangle gets a sampler on an empty texture just to fill the argument; it is not
  // asked for a texel.
  const Sampler sampler = textured ? Sampler(*b.texture, b.state) : Sampler(RasterTexture{}, b.state);
  if (textured) {
    if (gouraud) drawRowsFor<true, true>(b, t, sampler);
    else drawRowsFor<true, false>(b, t, sampler);
  } else {
    if (gouraud) drawRowsFor<false, true>(b, t, sampler);
    else drawRowsFor<false, false>(b, t, sampler);
  }
}

}  // namespace

std::size_t drawTriangleList(const RasterTarget& target, const RasterState& state, const RasterTexture* texture,
                             std::span<const RasterVertex> vertices) {
  // The pitch test refuses rows too short for the width and negative pitches alike.
  if (target.bits == nullptr || target.width <= 0 || target.height <= 0 || target.pitch < 4 * target.width)
    return 0;
  const bool haveTexture =
      texture != nullptr && texture->texels != nullptr && texture->width > 0 && texture->height > 0;
  TextureOp colorOp = state.colorOp, alphaOp = state.alphaOp;
  std::uint32_t color1 = state.colorArg1, color2 = state.colorArg2, alpha1 = state.alphaArg1,
                alpha2 = state.alphaArg2;
  // Must come before the choices below, which look at the operations and arguments it rewrites.
  if (!haveTexture) {
    dropTexture(colorOp, color1, color2);
    dropTexture(alphaOp, alpha1, alpha2);
  }
  // An argument that a select operation ignores may name the texture without causing any sampling.
  const auto uses = [](TextureOp op, std::uint32_t a1, std::uint32_t a2) {
    return (op != TextureOp::SelectArg2 && namesTexture(a1)) || (op != TextureOp::SelectArg1 && namesTexture(a2));
  };
  const bool textureUsed = haveTexture && colorOp != TextureOp::Disable &&
                           (uses(colorOp, color1, color2) ||
                            (alphaOp != TextureOp::Disable && uses(alphaOp, alpha1, alpha2)));
  BlendKind blend = BlendKind::General;
  // One with Zero works out as source x 255 / 255, the source itself, so it can go the same way as
  // no blending.
  if (!state.alphaBlendEnable || (state.srcBlend == Blend::One && state.destBlend == Blend::Zero))
    blend = BlendKind::Replace;
  else if (state.srcBlend == Blend::SrcAlpha && state.destBlend == Blend::InvSrcAlpha)
    blend = BlendKind::SourceOver;

  // Compares the whole argument without masking, so a modifier bit rules the shortcuts out: 0x12
  // is not the plain texture.
  const auto plain = [](std::uint32_t arg, std::uint32_t selector) { return arg == selector; };
  const bool current1 = plain(color1, kTaDiffuse) || plain(color1, kTaCurrent);
  const bool alphaCurrent1 = plain(alpha1, kTaDiffuse) || plain(alpha1, kTaCurrent);
  StageKind stage = StageKind::General;
  if (colorOp == TextureOp::Disable ||
      (colorOp == TextureOp::SelectArg1 && current1 && alphaOp == TextureOp::SelectArg1 && alphaCurrent1))
    stage = StageKind::Diffuse;
  // Takes the arguments in either order, since the product is the same.
  const auto textureTimesDiffuse = [&](TextureOp op, std::uint32_t a1, std::uint32_t a2) {
    const bool diffuse2 = plain(a2, kTaDiffuse) || plain(a2, kTaCurrent);
    const bool diffuse1 = plain(a1, kTaDiffuse) || plain(a1, kTaCurrent);
    return op == TextureOp::Modulate &&
           ((plain(a1, kTaTexture) && diffuse2) || (plain(a2, kTaTexture) && diffuse1));
  };
  if (textureUsed && textureTimesDiffuse(colorOp, color1, color2) && textureTimesDiffuse(alphaOp, alpha1, alpha2))
    stage = StageKind::TextureTimesDiffuse;

  // Follows Batch's member order. Only the low byte of the alpha reference counts, so 0x1FF tests
  // as 255.
  Batch b{target,           state,           haveTexture ? texture : nullptr,
          colorOp,          alphaOp,         operandOf(color1),
          operandOf(color2), operandOf(alpha1), operandOf(alpha2),
          textureUsed,      unpack(state.textureFactor), state.alphaRef & 255,
          stage,            blend};
  // One or two vertices left at the end are ignored: 8 vertices draw 2 triangles. They are drawn
  // in the order given, on which blending depends.
  for (std::size_t i = 0; i + 3 <= vertices.size(); i += 3) drawTriangle(b, vertices[i], vertices[i + 1], vertices[i + 2]);
  // Counts writes, not distinct pixels: one covered by two triangles can count twice.
  return b.written;
}

}  // namespace marivelle::gfx
