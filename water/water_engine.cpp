#include "water/water_engine.h"

#include <algorithm>
#include <chrono>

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
  return {first + static_cast<int>(span * part / parts),
          first + static_cast<int>(span * (part + 1) / parts)};
}

// Whether the cells of tile (c, r) of a buffer that the propagation never writes (rows 0
// and H - 1, columns 0 and 1 and those past the last pair) hold anything but zero: they keep
// what drops left there, and the tile's flag must say so.
bool untouchedCellsNonZero(const std::int32_t* buffer, const TileGrid& g, int c, int r) {
  const int w = g.width, h = g.height;
  const int x0 = g.firstColumn(c), x1 = g.columnEnd(c), y0 = g.firstRow(r), y1 = g.rowEnd(r);
  const auto any = [&](int left, int right, int top, int bottom) {
    for (int y = std::max(top, y0); y < std::min(bottom, y1); ++y)
      for (int x = std::max(left, x0); x < std::min(right, x1); ++x)
        if (buffer[static_cast<std::size_t>(y) * w + x] != 0) return true;
    return false;
  };
  const int updatedEnd = kernels::propagationColumnEnd(w);
  return any(0, w, 0, 1) || any(0, w, h - 1, h) || any(0, 2, 0, h) || any(updatedEnd, w, 0, h);
}

// The cells the propagation never writes all lie in the tiles along the field's edges:
// the last pair ends at most two columns before the last column.
bool isEdgeTile(const TileGrid& g, int c, int r) {
  return c == 0 || r == 0 || c == g.columns - 1 || r == g.rows - 1;
}

// Whether the refraction of tile (c, r) reads nothing but zeros in a buffer of flags
// `maybeNonZero`: its own cells and the column right of it, and the row below it when
// `rowBelow` (the tile's last row reads it).
bool readsOnlyZeros(const std::uint8_t* maybeNonZero, const TileGrid& g, int c, int r,
                    bool rowBelow) {
  const int t = g.index(c, r);
  return !maybeNonZero[t] && (c + 1 >= g.columns || !maybeNonZero[t + 1]) &&
         (!rowBelow || r + 1 >= g.rows || !maybeNonZero[t + g.columns]);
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
  if (bands_ != propagationBands(h) || refractionBands_[0].width != w ||
      refractionBands_[0].height != h)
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
  // The heights move on; what the output shows stays behind.
  tiles_.forgetFollowing();
  if (trackTiles()) {
    propagateTiles(attenuation);
    field_.swap();
    return;
  }
  counts_.propagated = TileGrid::of(field_.width(), field_.height()).count();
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
  if (trackTiles()) {
    smoothTiles();
    return;
  }
  counts_.smoothed = TileGrid::of(field_.width(), field_.height()).count();
  const int parts = partsPerPass(), cuts = parts / 4;
  pool_.run(parts, [&](int part) {
    const RowBand& band = bands_[part / cuts];
    const Rows r = partOf(band.firstRow, band.firstRow + band.rowCount, part % cuts, cuts);
    field_.smoothBand({r.first, r.end - r.first});
  });
}

bool WaterEngine::refractionSource(const settings::Settings& settings,
                                   const RefractionPictures& pictures, const OutputRows& output,
                                   RefractionSource* source) {
  const int w = field_.width(), h = field_.height();
  if (!field_.isAllocated() || !output.bits || !pictures.from) return false;
  if (output.width != w || output.height != h || output.pitch < 4 * w) return false;
  if (pictures.width != w || pictures.height != h || pictures.pitch < 4 * w) return false;
  if (pictures.variant == RefractionPictures::Variant::Blended && !pictures.to) return false;
  keepBandsToField();
  *source = {pictures, settings.smoothEnabled ? field_.smoothedHeights() : field_.heights(),
             output};
  return true;
}

void WaterEngine::refract(const settings::Settings& settings, const RefractionPictures& pictures,
                          const OutputRows& output) {
  // Refracted from the heights the joined pass does not keep beside the new ones, or from
  // the smoothed ones.
  tiles_.forgetFollowing();
  RefractionSource source;
  const TileGrid grid = TileGrid::of(field_.width(), field_.height());
  if (!refractionSource(settings, pictures, output, &source)) {
    changes_.reset(grid, false);
    counts_.refracted = 0;
    return;
  }
  if (trackTiles()) {
    refractTiles(source, settings.smoothEnabled ? TileStates::kSmoothed : field_.heightsBuffer());
    return;
  }
  changes_.reset(grid, true);
  counts_.refracted = grid.count();
  const int parts = partsPerPass(), cuts = parts / 4;
  pool_.run(parts, [&](int part) {
    const RefractionBand& band = refractionBands_[part / cuts];
    const Rows r = partOf(band.firstRow, band.firstRow + band.rowCount, part % cuts, cuts);
    refractRows(source, r.first, r.end - r.first);
  });
}

void WaterEngine::setStepBudget(double seconds) {
  stepBudget_ = std::max(seconds, 0.0);
  if (stepBudget_ == 0) pool_.setActiveThreads(pool_.threads());
}

void WaterEngine::advanceWater(const settings::Settings& settings,
                               const RefractionPictures& pictures, const OutputRows& output) {
  if (!field_.isAllocated()) return;
  if (stepBudget_ <= 0) return advanceWaterNow(settings, pictures, output);
  const auto start = std::chrono::steady_clock::now();
  advanceWaterNow(settings, pictures, output);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  pool_.setActiveThreads(
      stepThreads_.next(pool_.activeThreads(), pool_.threads(), took.count(), stepBudget_));
}

void WaterEngine::advanceWaterNow(const settings::Settings& settings,
                                  const RefractionPictures& pictures, const OutputRows& output) {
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
  if (trackTiles()) {
    propagateAndRefractTiles(settings.attenuation, source);
  } else {
    const TileGrid grid = TileGrid::of(field_.width(), field_.height());
    changes_.reset(grid, true);
    counts_ = {grid.count(), 0, grid.count()};
    propagateAndRefract(settings.attenuation, source);
  }
  field_.swap();
}

void WaterEngine::propagateAndRefract(int attenuation, const RefractionSource& source) {
  tiles_.forgetFollowing();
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
  // The mix may be the very picture the output shows, made anew in place.
  invalidateOutput();
  const int parts = partsPerPass();
  pool_.run(parts, [&](int part) {
    const Rows r = partOf(0, pair.height, part, parts);
    const kernels::RefractionRows rows{mixed,   pair.pitch,      nullptr,       pair.from,
                                       pair.to, pair.pitch,      pair.width,    pair.height,
                                       r.first, r.end - r.first, pair.fadeLevel};
    kernels::activeRefractionKernels().mixPictureRows(rows);
  });
}

// --- the calm tiles ---

void WaterEngine::setSkipCalmTiles(bool skip) {
  if (skip == skipCalm_) return;
  skipCalm_ = skip;
  tiles_.valid = false;
  outputKnown_ = false;
}

bool WaterEngine::trackTiles() {
  field_.takeNotedWrites(noted_);
  if (!field_.isAllocated()) {
    tiles_.valid = false;
    return false;
  }
  // A field allocated since the last look is flat, as long as the passes kept track since.
  const bool newField = tiles_.fieldAllocation != field_.allocationCount();
  tiles_.fieldAllocation = field_.allocationCount();
  if (!skipCalm_) {
    tiles_.valid = false;
    return false;
  }
  const TileGrid grid = TileGrid::of(field_.width(), field_.height());
  if (newField || !tiles_.valid || tiles_.grid != grid) {
    tiles_.reset(grid, newField);
    outputKnown_ = false;
  }
  for (const HeightField::NotedWrite& write : noted_) tiles_.markWritten(write.buffer, write.cells);
  return true;
}

void WaterEngine::followOutput(const RefractionSource& source) {
  const RefractionPictures& p = source.pictures;
  const bool blended = p.variant == RefractionPictures::Variant::Blended;
  const OutputKey key{p.variant,
                      p.from,
                      blended ? p.to : nullptr,
                      p.width,
                      p.height,
                      p.pitch,
                      blended ? p.fadeLevel : std::uint8_t{0},
                      p.serial,
                      source.output.bits,
                      source.output.pitch};
  if (outputKnown_ && key == outputKey_) return;
  tiles_.forgetOutput();
  outputKey_ = key;
  outputKnown_ = true;
}

int WaterEngine::tileParts() const {
  return std::max(1, std::min(partsPerPass(), tiles_.grid.rows));
}

void WaterEngine::propagateTileRow(int row, int attenuation) {
  const TileGrid& g = tiles_.grid;
  const std::uint8_t* source = tiles_.flags(field_.heightsBuffer());
  std::uint8_t* target =
      tiles_.flags(field_.priorBuffer()) + static_cast<std::ptrdiff_t>(row) * g.columns;
  // A cell comes out zero when it and the four cells it reads are zero; the tile then keeps
  // the zeros it holds.
  const auto calm = [&](int c) {
    const int t = g.index(c, row);
    return !target[c] && !source[t] && (c == 0 || !source[t - 1]) &&
           (c + 1 == g.columns || !source[t + 1]) && (row == 0 || !source[t - g.columns]) &&
           (row + 1 == g.rows || !source[t + g.columns]);
  };
  const int first = std::max(g.firstRow(row), 1), end = std::min(g.rowEnd(row), g.height - 1);
  std::int32_t* prior = field_.priorHeights();
  const std::int32_t* heights = field_.heights();
  forEachRun(
      g.columns, [&](int c) { return !calm(c); },
      [&](int c0, int c1) {
        std::fill(target + c0, target + c1, 0);
        if (end > first)
          kernels::activeWaterKernels().propagateSpan(prior, heights, g.width, first, end - first,
                                                      attenuation, g.firstColumn(c0),
                                                      g.columnEnd(c1 - 1), target);
        for (int c = c0; c < c1; ++c)
          if (isEdgeTile(g, c, row) && untouchedCellsNonZero(prior, g, c, row)) target[c] = 1;
        propagatedTiles_.fetch_add(c1 - c0, std::memory_order_relaxed);
      });
}

void WaterEngine::propagateTiles(int attenuation) {
  propagatedTiles_.store(0, std::memory_order_relaxed);
  if (tiles_.anyMaybeNonZero(field_.heightsBuffer()) ||
      tiles_.anyMaybeNonZero(field_.priorBuffer())) {
    const int parts = tileParts();
    pool_.run(parts, [&](int part) {
      const Rows r = partOf(0, tiles_.grid.rows, part, parts);
      for (int row = r.first; row < r.end; ++row) propagateTileRow(row, attenuation);
    });
  }
  counts_.propagated = propagatedTiles_.load(std::memory_order_relaxed);
}

void WaterEngine::smoothTiles() {
  smoothedTiles_.store(0, std::memory_order_relaxed);
  const int heightsBuffer = field_.heightsBuffer();
  if (tiles_.anyMaybeNonZero(heightsBuffer) || tiles_.anyMaybeNonZero(TileStates::kSmoothed)) {
    const TileGrid& g = tiles_.grid;
    const std::uint8_t* source = tiles_.flags(heightsBuffer);
    const int parts = tileParts();
    pool_.run(parts, [&](int part) {
      const Rows r = partOf(0, g.rows, part, parts);
      for (int row = r.first; row < r.end; ++row) {
        std::uint8_t* target =
            tiles_.flags(TileStates::kSmoothed) + static_cast<std::ptrdiff_t>(row) * g.columns;
        // The smoothing reads the corners too: all nine tiles around must be zero.
        const auto calm = [&](int c) {
          if (target[c]) return false;
          for (int rr = std::max(row - 1, 0); rr <= std::min(row + 1, g.rows - 1); ++rr)
            for (int cc = std::max(c - 1, 0); cc <= std::min(c + 1, g.columns - 1); ++cc)
              if (source[g.index(cc, rr)]) return false;
          return true;
        };
        const int first = std::max(g.firstRow(row), 1), end = std::min(g.rowEnd(row), g.height - 1);
        forEachRun(
            g.columns, [&](int c) { return !calm(c); },
            [&](int c0, int c1) {
              std::fill(target + c0, target + c1, 0);
              if (end > first)
                kernels::activeWaterKernels().smoothSpan(
                    field_.smoothedHeights(), field_.heights(), g.width, first, end - first,
                    g.firstColumn(c0), g.columnEnd(c1 - 1), target);
              smoothedTiles_.fetch_add(c1 - c0, std::memory_order_relaxed);
            });
      }
    });
  }
  counts_.smoothed = smoothedTiles_.load(std::memory_order_relaxed);
}

template <class Wanted>
int WaterEngine::refractTileRuns(const RefractionSource& source, int row, int firstRow, int rowEnd,
                                 Wanted&& wanted) {
  const TileGrid& g = tiles_.grid;
  std::uint8_t* written = changes_.rowOfTiles(row);
  int tiles = 0;
  forEachRun(g.columns, wanted, [&](int c0, int c1) {
    if (rowEnd > firstRow)
      refractRows(source, firstRow, rowEnd - firstRow, g.firstColumn(c0), g.columnEnd(c1 - 1));
    std::fill(written + c0, written + c1, 1);
    tiles += c1 - c0;
  });
  return tiles;
}

void WaterEngine::refractTiles(const RefractionSource& source, int sourceBuffer) {
  const TileGrid& g = tiles_.grid;
  changes_.reset(g, false);
  followOutput(source);
  const std::uint8_t* heights = tiles_.flags(sourceBuffer);
  if (tiles_.anyMaybeNonZero(sourceBuffer) || !tiles_.outputAllCalm()) {
    const int parts = tileParts();
    pool_.run(parts, [&](int part) {
      const Rows r = partOf(0, g.rows, part, parts);
      for (int row = r.first; row < r.end; ++row) {
        std::uint8_t* calmOutput =
            tiles_.outputCalm.data() + static_cast<std::ptrdiff_t>(row) * g.columns;
        std::uint8_t* wanted =
            tiles_.toRefract.data() + static_cast<std::ptrdiff_t>(row) * g.columns;
        for (int c = 0; c < g.columns; ++c) {
          const bool calm = readsOnlyZeros(heights, g, c, row, true);
          wanted[c] = !(calm && calmOutput[c]);
          calmOutput[c] = calm;
        }
        refractTileRuns(source, row, g.firstRow(row), g.rowEnd(row),
                        [&](int c) { return wanted[c] != 0; });
      }
    });
  }
  counts_.refracted = changes_.writtenCount();
}

template <class RefractPart>
void WaterEngine::refractLastRowOfTiles(int row, RefractPart&& refractPart) {
  const TileGrid& g = tiles_.grid;
  const std::uint8_t* heights = tiles_.flags(field_.priorBuffer());
  std::uint8_t* calm = tiles_.calmLastRow.data() + static_cast<std::ptrdiff_t>(row) * g.columns;
  for (int c = 0; c < g.columns; ++c) calm[c] = readsOnlyZeros(heights, g, c, row, true);
  const int last = g.rowEnd(row) - 1;
  refractPart(row, last, last + 1, calm);
}

void WaterEngine::propagateAndRefractTiles(int attenuation, const RefractionSource& source) {
  // As propagateAndRefract, a tile row at a time: each part propagates its tile rows, then
  // refracts the rows of each but the last, whose refraction reads the first row of the tile
  // row below; that one follows once the row below is propagated, after the pool when
  // another part propagates it. What each tile reads is known exactly by then, from its own
  // new heights and its neighbours'.
  const TileGrid& g = tiles_.grid;
  changes_.reset(g, false);
  followOutput(source);
  propagatedTiles_.store(0, std::memory_order_relaxed);
  counts_ = {};
  const int heightsBuffer = field_.heightsBuffer(), priorBuffer = field_.priorBuffer();
  // The heights the output was refracted from, where it still follows them.
  const std::int32_t* before = tiles_.followedBuffer == heightsBuffer ? field_.heights() : nullptr;
  const std::uint8_t* follows = tiles_.outputFollows.data();
  // After the pass the output follows the new heights everywhere, written or not.
  const auto followNewHeights = [&] {
    std::fill(tiles_.outputFollows.begin(), tiles_.outputFollows.end(), 1);
    tiles_.followedBuffer = priorBuffer;
  };
  // Nothing moves and the output shows the picture everywhere: the propagation would
  // write zeros over zeros and the refraction the picture over itself.
  if (!tiles_.anyMaybeNonZero(heightsBuffer) && !tiles_.anyMaybeNonZero(priorBuffer) &&
      tiles_.outputAllCalm()) {
    followNewHeights();
    return;
  }
  // Rows [first, end) of tile row `row`: nothing where the tile is calm and shows the
  // picture; where the output follows the old heights, only the pixels whose sample moved
  // since, the tile counted as written if any did (unless it was busy, see TileStates); elsewhere
  // the whole rows, in runs. The part of a tile above its last row says how busy it is.
  const bool recheck = joinedPasses_++ % kBusyRecheckPasses == 0;
  const auto refractPart = [&](int row, int first, int end, const std::uint8_t* calm) {
    const auto offset = static_cast<std::ptrdiff_t>(row) * g.columns;
    const std::uint8_t* calmOutput = tiles_.outputCalm.data() + offset;
    const std::uint8_t* following = follows + offset;
    std::uint8_t* busy = tiles_.busy.data() + offset;
    const auto wanted = [&](int c) { return !(calm[c] && calmOutput[c]); };
    const auto refreshed = [&](int c) { return before && following[c] && (recheck || !busy[c]); };
    refractTileRuns(source, row, first, end, [&](int c) { return wanted(c) && !refreshed(c); });
    if (!before || end <= first) return;
    const bool measure = end - first > 1;
    std::uint8_t* written = changes_.rowOfTiles(row);
    for (int c = 0; c < g.columns; ++c) {
      if (!wanted(c) || !refreshed(c)) continue;
      const int pixels =
          refractChangedRows(source, before, first, end - first, g.firstColumn(c), g.columnEnd(c));
      if (pixels > 0) written[c] = 1;
      if (measure) busy[c] = 4 * pixels > 3 * (end - first) * (g.columnEnd(c) - g.firstColumn(c));
    }
  };
  const int parts = tileParts();
  const auto rowsOf = [&](int part) { return partOf(0, g.rows, part, parts); };
  pool_.run(parts, [&](int part) {
    const Rows r = rowsOf(part);
    const std::uint8_t* heights = tiles_.flags(priorBuffer);
    for (int row = r.first; row < r.end; ++row) {
      propagateTileRow(row, attenuation);
      if (row > r.first) refractLastRowOfTiles(row - 1, refractPart);
      std::uint8_t* calm =
          tiles_.calmAboveLastRow.data() + static_cast<std::ptrdiff_t>(row) * g.columns;
      for (int c = 0; c < g.columns; ++c) calm[c] = readsOnlyZeros(heights, g, c, row, false);
      refractPart(row, g.firstRow(row), row + 1 == g.rows ? g.rowEnd(row) : g.rowEnd(row) - 1,
                  calm);
    }
  });
  for (int part = 0; part < parts; ++part) {
    const Rows r = rowsOf(part);
    if (r.end > r.first && r.end < g.rows) refractLastRowOfTiles(r.end - 1, refractPart);
  }
  for (int row = 0; row < g.rows; ++row) {
    for (int c = 0; c < g.columns; ++c) {
      const auto t = static_cast<std::size_t>(g.index(c, row));
      tiles_.outputCalm[t] =
          tiles_.calmAboveLastRow[t] && (row + 1 == g.rows || tiles_.calmLastRow[t]);
    }
  }
  followNewHeights();
  counts_.propagated = propagatedTiles_.load(std::memory_order_relaxed);
  counts_.refracted = changes_.writtenCount();
}

void WaterEngine::moveWaveSources(float elapsedSeconds, const settings::Settings& settings) {
  if (!waveSources_) return;
  waveSources_->update(elapsedSeconds);
  if (settings.waveEnabled)
    waveSources_->stampDrops(field_, settings.waveWidth, settings.intensity);
}

}  // namespace marivelle::water
