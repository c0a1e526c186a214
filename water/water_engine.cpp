#include "water/water_engine.h"

#include <algorithm>

#include "kernels/refraction_kernels.h"
#include "water/rain.h"

namespace marivelle::water {
namespace {

// Rows propagated before the refraction catches up with them: their new heights, and the
// old ones read around them, stay in the core's own cache until they are refracted.
constexpr int kRowsPerStep = 16;

struct Rows {
  int first = 0, end = 0;
};

// Part `part` of `parts` of rows [first, end), the parts as even as whole rows allow.
Rows partOf(int first, int end, int part, int parts) {
  const long long span = end - first;
  return {first + static_cast<int>(span * part / parts), first + static_cast<int>(span * (part + 1) / parts)};
}

}  // namespace

void WaterEngine::computeBands(int width, int height) {
  bands_ = propagationBands(height);
  refractionBands_ = refractionBands(width, height);
}

void WaterEngine::keepBandsToField() {
  // The bands are made per device, but a reset can give the same device a back buffer of
  // another size; bands of the old size would reach outside the new buffers.
  const int w = field_.width(), h = field_.height();
  if (bands_ != propagationBands(h) || refractionBands_[0].width != w || refractionBands_[0].height != h)
    computeBands(w, h);
}

int WaterEngine::partsPerPass() const {
  // The four bands, each cut further when there are more threads than bands.
  const int threads = pool_.threads();
  return threads <= 4 ? 4 : (threads + 3) / 4 * 4;
}

void WaterEngine::rain(float elapsedSeconds, const settings::Settings& settings) {
  updateRain(elapsedSeconds, settings, field_, random_, rainCountdown_);
}

void WaterEngine::propagate(int attenuation) {
  if (!field_.isAllocated()) return;
  keepBandsToField();
  const int parts = partsPerPass(), cuts = parts / 4;
  pool_.run(parts, [&](int part) {
    const RowBand& band = bands_[part / cuts];
    const Rows r = partOf(band.firstRow, band.firstRow + band.rowCount, part % cuts, cuts);
    field_.propagateBand({r.first, r.end - r.first}, attenuation);
  });
  field_.swap();
}

void WaterEngine::smooth() {
  if (!field_.isAllocated()) return;
  keepBandsToField();
  const int parts = partsPerPass(), cuts = parts / 4;
  pool_.run(parts, [&](int part) {
    const RowBand& band = bands_[part / cuts];
    const Rows r = partOf(band.firstRow, band.firstRow + band.rowCount, part % cuts, cuts);
    field_.smoothBand({r.first, r.end - r.first});
  });
}

bool WaterEngine::refractionSource(const settings::Settings& settings, const RefractionPictures& pictures,
                                   const OutputRows& output, RefractionSource* source) {
  const int w = field_.width(), h = field_.height();
  if (!field_.isAllocated() || !output.bits || !pictures.from) return false;
  if (output.width != w || output.height != h || output.pitch < 4 * w) return false;
  if (pictures.width != w || pictures.height != h || pictures.pitch < 4 * w) return false;
  if (pictures.variant == RefractionPictures::Variant::Blended && !pictures.to) return false;
  keepBandsToField();
  *source = {pictures, settings.smoothEnabled ? field_.smoothedHeights() : field_.heights(), output};
  return true;
}

void WaterEngine::refract(const settings::Settings& settings, const RefractionPictures& pictures,
                          const OutputRows& output) {
  RefractionSource source;
  if (!refractionSource(settings, pictures, output, &source)) return;
  const int parts = partsPerPass(), cuts = parts / 4;
  pool_.run(parts, [&](int part) {
    const RefractionBand& band = refractionBands_[part / cuts];
    const Rows r = partOf(band.firstRow, band.firstRow + band.rowCount, part % cuts, cuts);
    refractRows(source, r.first, r.end - r.first);
  });
}

void WaterEngine::advanceWater(const settings::Settings& settings, const RefractionPictures& pictures,
                               const OutputRows& output) {
  if (!field_.isAllocated()) return;
  RefractionSource source;
  if (settings.smoothEnabled || !refractionSource(settings, pictures, output, &source)) {
    propagate(settings.attenuation);
    if (settings.smoothEnabled) smooth();
    refract(settings, pictures, output);
    return;
  }
  // The refraction reads the field the propagation writes, before the swap names it the
  // newest.
  source.heights = field_.priorHeights();
  propagateAndRefract(settings.attenuation, source);
  field_.swap();
}

void WaterEngine::propagateAndRefract(int attenuation, const RefractionSource& source) {
  // The parts cut the refraction's rows 0 .. H - 1; each propagates its share of rows
  // 1 .. H - 2 and refracts a row as soon as the rows it reads (itself and the one below)
  // have their new heights. The last row of a part reads the first row of the next one,
  // which another thread writes: those rows wait until every part is done.
  const int h = field_.height();
  const int parts = partsPerPass(), cuts = parts / 4;
  const auto rowsOf = [&](int part) {
    const RefractionBand& band = refractionBands_[part / cuts];
    return partOf(band.firstRow, band.firstRow + band.rowCount, part % cuts, cuts);
  };
  pool_.run(parts, [&](int part) {
    const Rows r = rowsOf(part);
    const int refractEnd = r.end == h ? h : r.end - 1;
    const int propagateFirst = std::max(r.first, 1), propagateEnd = std::min(r.end, h - 1);
    int refracted = r.first;
    for (int y = propagateFirst; y < propagateEnd; y += kRowsPerStep) {
      const int end = std::min(y + kRowsPerStep, propagateEnd);
      field_.propagateBand({y, end - y}, attenuation);
      const int ready = std::min(end - 1, refractEnd);
      refractRows(source, refracted, ready - refracted);
      refracted = std::max(refracted, ready);
    }
    refractRows(source, refracted, refractEnd - refracted);
  });
  for (int part = 0; part < parts; ++part) {
    const Rows r = rowsOf(part);
    if (r.end < h && r.end > r.first) refractRows(source, r.end - 1, 1);
  }
}

void WaterEngine::mixPictures(const RefractionPictures& pair, std::uint8_t* mixed) {
  if (!pair.from || !pair.to || !mixed || pair.height < 1) return;
  const int parts = partsPerPass();
  pool_.run(parts, [&](int part) {
    const Rows r = partOf(0, pair.height, part, parts);
    const kernels::RefractionRows rows{mixed,       pair.pitch,   nullptr,     pair.from,    pair.to,       pair.pitch,
                                       pair.width,  pair.height,  r.first,     r.end - r.first, pair.fadeLevel};
    kernels::activeRefractionKernels().mixPictureRows(rows);
  });
}

void WaterEngine::moveWaveSources(float elapsedSeconds, const settings::Settings& settings) {
  if (!waveSources_) return;
  waveSources_->update(elapsedSeconds);
  if (settings.waveEnabled) waveSources_->stampDrops(field_, settings.waveWidth, settings.intensity);
}

}  // namespace marivelle::water
