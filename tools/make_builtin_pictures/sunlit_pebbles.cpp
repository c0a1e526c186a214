#include "sunlit_pebbles.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "noise.h"

namespace marivelle::tools {
namespace {

constexpr std::uint32_t kSeed = 110;
constexpr int kPlacementAttempts = 2600;

const Colour kSand{0.80f, 0.69f, 0.50f};
const Colour kSunlight{1.0f, 0.97f, 0.84f};

// Stone colours that sit well on sand: browns, rust, ochre, cream, greys and slate.
const Colour kStones[] = {
    {0.52f, 0.38f, 0.27f}, {0.62f, 0.37f, 0.25f}, {0.72f, 0.58f, 0.36f},
    {0.86f, 0.80f, 0.68f}, {0.56f, 0.55f, 0.52f}, {0.40f, 0.41f, 0.42f},
    {0.30f, 0.32f, 0.35f}, {0.70f, 0.56f, 0.51f}, {0.63f, 0.60f, 0.54f},
};

// The light comes from the upper left and above; its direction and the half-way vector
// towards a viewer straight above, both of unit length.
struct Vector {
  float x, y, z;
};
Vector normalised(Vector v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / length, v.y / length, v.z / length};
}
const Vector kLight = normalised({-0.45f, -0.55f, 0.70f});
const Vector kHalfway = normalised({kLight.x, kLight.y, kLight.z + 1.0f});

struct Pebble {
  float x, y;    // centre
  float a, b;    // semi-axes, a >= b
  float ux, uy;  // unit vector along a
  Colour colour;
  float speckle;  // how mottled the stone is
  std::uint32_t seed;
};

std::vector<Pebble> placePebbles(int width, int height) {
  Random random(kSeed);
  std::vector<Pebble> pebbles;
  for (int attempt = 0; attempt < kPlacementAttempts; ++attempt) {
    Pebble p{};
    // Many small stones, fewer large ones.
    const float size = random.unit();
    p.a = 12.0f + 38.0f * size * size;
    p.b = p.a * random.range(0.62f, 0.94f);
    p.x = random.range(-p.a * 0.5f, static_cast<float>(width) + p.a * 0.5f);
    p.y = random.range(-p.a * 0.5f, static_cast<float>(height) + p.a * 0.5f);
    // Leave open sand in a loose band so the picture is not a carpet of stones.
    const float band = fractalNoise(p.x / 260.0f, p.y / 260.0f, kSeed + 40, 2);
    if (band < 0.42f && random.unit() < 0.85f) continue;
    bool free = true;
    for (const Pebble& q : pebbles) {
      const float dx = p.x - q.x, dy = p.y - q.y;
      const float reach = 0.92f * p.a + 0.92f * q.a + 3.0f;
      if (dx * dx + dy * dy < reach * reach) {
        free = false;
        break;
      }
    }
    if (!free) continue;
    const float dx = random.range(-1, 1), dy = random.range(-1, 1);
    const float length = std::sqrt(dx * dx + dy * dy) + 1e-6f;
    p.ux = dx / length;
    p.uy = dy / length;
    const Colour base = kStones[random.next() % (sizeof kStones / sizeof kStones[0])];
    p.colour = base * random.range(0.88f, 1.10f);
    p.speckle = random.range(0.04f, 0.16f);
    p.seed = random.next();
    pebbles.push_back(p);
  }
  return pebbles;
}

Colour sandAt(int x, int y) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  // Ripple marks: bands across the sand, bent by noise, with a gentle triangle profile.
  const float bend = 2.5f * fractalNoise(fx / 150.0f, fy / 150.0f, kSeed + 1, 3);
  const float phase = (fx * 0.35f + fy) / 38.0f + bend;
  const float t = phase - std::floor(phase);
  const float tri = t < 0.5f ? 2.0f * t : 2.0f - 2.0f * t;
  const float ripple = tri * tri * (3.0f - 2.0f * tri);
  const float broad = fractalNoise(fx / 90.0f, fy / 90.0f, kSeed + 2, 4);
  const float grain = hashUnit(x, y, kSeed + 3) - 0.5f;
  const float shade = 0.90f + 0.10f * ripple + 0.12f * (broad - 0.5f) + 0.09f * grain;
  const float warm = 0.03f * (fractalNoise(fx / 60.0f, fy / 60.0f, kSeed + 4, 2) - 0.5f);
  return Colour{kSand.r * (shade + warm), kSand.g * shade, kSand.b * (shade - warm)};
}

// Local coordinates of (x, y) in a pebble, in units of its semi-axes.
void pebbleCoordinates(const Pebble& p, float x, float y, float* u, float* v) {
  const float dx = x - p.x, dy = y - p.y;
  *u = (dx * p.ux + dy * p.uy) / p.a;
  *v = (-dx * p.uy + dy * p.ux) / p.b;
}

void paintShadow(Canvas& canvas, const Pebble& p) {
  // A soft, slightly larger copy of the stone, away from the light.
  const Pebble shadow{
      p.x + 0.30f * p.b, p.y + 0.38f * p.b, p.a * 1.12f, p.b * 1.16f, p.ux, p.uy, {}, 0, 0};
  const int reach = static_cast<int>(shadow.a * 1.4f) + 2;
  const int x0 = std::max(0, static_cast<int>(shadow.x) - reach);
  const int x1 = std::min(canvas.width() - 1, static_cast<int>(shadow.x) + reach);
  const int y0 = std::max(0, static_cast<int>(shadow.y) - reach);
  const int y1 = std::min(canvas.height() - 1, static_cast<int>(shadow.y) + reach);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      float u, v;
      pebbleCoordinates(shadow, static_cast<float>(x), static_cast<float>(y), &u, &v);
      const float d = std::sqrt(u * u + v * v);
      const float dark = 1.0f - smoothstep(0.55f, 1.25f, d);
      canvas.at(x, y) = canvas.at(x, y) * (1.0f - 0.42f * dark);
    }
}

void paintStone(Canvas& canvas, const Pebble& p) {
  const int reach = static_cast<int>(p.a * 1.1f) + 2;
  const int x0 = std::max(0, static_cast<int>(p.x) - reach);
  const int x1 = std::min(canvas.width() - 1, static_cast<int>(p.x) + reach);
  const int y0 = std::max(0, static_cast<int>(p.y) - reach);
  const int y1 = std::min(canvas.height() - 1, static_cast<int>(p.y) + reach);
  const float edge = 1.3f / p.b;  // anti-aliasing width in local units
  const float flatness = 0.55f;   // pebbles are domes, not balls
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      float u, v;
      pebbleCoordinates(p, fx, fy, &u, &v);
      // A slightly irregular outline.
      const float wobble = 0.10f * (valueNoise(fx / 9.0f, fy / 9.0f, p.seed) - 0.5f);
      const float d2 = (u * u + v * v) / (1.0f + wobble);
      if (d2 >= (1.0f + edge) * (1.0f + edge)) continue;
      const float d = std::sqrt(d2);
      const float coverage = 1.0f - smoothstep(1.0f - edge, 1.0f + edge, d);

      // The dome's slope, turned back into picture directions.
      const float h = std::sqrt(std::max(0.02f, 1.0f - std::min(d2, 1.0f)));
      const float su = flatness * u / (p.a * h) * p.b;
      const float sv = flatness * v / (p.b * h) * p.b;
      const float gx = su * p.ux - sv * p.uy;
      const float gy = su * p.uy + sv * p.ux;
      const Vector n = normalised({gx, gy, 1.0f});
      const float diffuse = std::max(0.0f, n.x * kLight.x + n.y * kLight.y + n.z * kLight.z);
      float sheen = std::max(0.0f, n.x * kHalfway.x + n.y * kHalfway.y + n.z * kHalfway.z);
      for (int i = 0; i < 5; ++i) sheen *= sheen;  // to the 32nd power: a wet sheen

      const float mottle = fractalNoise(fx / 7.0f, fy / 7.0f, p.seed + 1, 3) - 0.5f;
      const float fleck = hashUnit(x, y, p.seed + 2) - 0.5f;
      const Colour stone = p.colour * (1.0f + 2.0f * p.speckle * mottle + 0.08f * fleck);
      const Colour lit = stone * (0.38f + 0.78f * diffuse) + kSunlight * (0.30f * sheen);
      canvas.at(x, y) = mix(canvas.at(x, y), lit, coverage);
    }
}

}  // namespace

Canvas paintSunlitPebbles(int width, int height) {
  Canvas canvas(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) canvas.at(x, y) = sandAt(x, y);

  const std::vector<Pebble> pebbles = placePebbles(width, height);
  for (const Pebble& p : pebbles) paintShadow(canvas, p);
  for (const Pebble& p : pebbles) paintStone(canvas, p);

  // Sunlight through the surface, brighter towards the top.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      const float light = caustics(fx, fy, 62.0f, kSeed + 50);
      const float fine = caustics(fx + 300.0f, fy + 170.0f, 31.0f, kSeed + 51);
      // The surface focuses more light in some places than in others.
      const float patch = fractalNoise(fx / 170.0f, fy / 170.0f, kSeed + 52, 2);
      const float fall = 1.06f - 0.14f * fy / static_cast<float>(height);
      const Colour c = canvas.at(x, y) * fall;
      canvas.at(x, y) = c + kSunlight * ((0.10f + 0.22f * patch) * light + 0.04f * fine);
    }
  return canvas;
}

}  // namespace marivelle::tools
