/*
 * Runs the water one frame at a time and puts the result on the device. AdvanceFrame changes the
 * height field, then refracts the fade pictures through it into the output image, which DrawFrame
 * copies to the render target in window mode. The passes share the field, the bands and the
 * refraction source with the workers, so each pass finishes before the frame thread changes any of
 * them.
 */
#include "water/frame_driver.h"

#include "water/rain.h"

namespace marivelle::water {

void FrameDriver::computeBands(int width, int height) {
  bands_ = propagationBands(height);
  refractionBands_ = refractionBands(width, height);
}

gfx::Status FrameDriver::createOutputImage(gfx::Device& device, int width, int height,
                                           gfx::Format format) {
  // An existing image is kept even when the size asked for differs, so a new size needs
  // releaseOutputImage first; until then buffersAgree turns the old image away.
  if (outputImage_) return gfx::kOk;
  return device.createImageSurface(width, height, format, &outputImage_);
}

void FrameDriver::startWorkers(const settings::Settings& settings) {
  // The workers read the settings and this driver's buffers only while the frame thread
  // waits for them, so they see every change made between frames.
  const settings::Settings* s = &settings;
  // The workers keep the address of the settings, so that object must outlive them.
  workers_.start({
      [this, s](int band) { field_.propagateBand(bands_[band], s->attenuation); },
      [this](int band) { field_.smoothBand(bands_[band]); },
      [this](int band) { refractBand(refractionBands_[band], refractionSource_); },
      [this](int band) { blendRefractBand(refractionBands_[band], refractionSource_); },
  });
}

void FrameDriver::propagate() {
  if (!field_.isAllocated()) return;
  // Propagation bands depend on the height alone, so a change of width only is left for
  // buffersAgree to notice.
  if (bands_ != propagationBands(field_.height())) computeBands(field_.width(), field_.height());
  workers_.runGroup(WorkerGroup::Propagation);
  // The swap waits for all four bands, because each still reads its neighbours' rows in the
  // current heights.
  field_.swap();
}

void FrameDriver::advanceFade(const settings::Settings& settings) {
  // Stops at 255, since one more step would wrap the 8-bit level to 0.
  if (settings.pictureChangeEnabled && fadeLevel_ < 255) ++fadeLevel_;
}

void FrameDriver::smooth() { workers_.runGroup(WorkerGroup::Smoothing); }

bool FrameDriver::buffersAgree(bool blended) {
  if (!outputImage_ || !field_.isAllocated() || fadeFrom_.empty()) return false;
  // The refraction source carries one pitch for both pictures.
  if (blended && (fadeTo_.empty() || fadeTo_.pitch != fadeFrom_.pitch)) return false;
  const int w = field_.width(), h = field_.height();
  const gfx::SurfaceDesc out = outputImage_->getDesc();
  // Pixels take four bytes, so a field 800 wide needs a pitch of at least 3200.
  if (out.width != w || out.height != h || fadeFrom_.width != w || fadeFrom_.height != h ||
      fadeFrom_.pitch < 4 * w || (blended && (fadeTo_.width != w || fadeTo_.height != h)))
    return false;
  // The bands are made per device, but a reset can give the same device a back buffer of
  // another size; bands of the old size would reach outside the new buffers.
  if (refractionBands_[0].width != w || refractionBands_[0].height != h) computeBands(w, h);
  return true;
}

void FrameDriver::refract(const settings::Settings& settings, bool blended) {
  if (!buffersAgree(blended)) return;
  gfx::LockedRect locked;
  if (gfx::failed(outputImage_->lockRect(&locked))) return;  // the image keeps its last frame
  for (RefractionBand& band : refractionBands_) {
    band.outputBase = locked.bits;
    band.outputPitch = locked.pitch;
  }
  refractionSource_ = {settings.smoothEnabled ? field_.smoothedHeights() : field_.heights(),
                       fadeFrom_.pixels.data(), fadeTo_.empty() ? nullptr : fadeTo_.pixels.data(),
                       fadeFrom_.pitch, fadeLevel_};
  workers_.runGroup(blended ? WorkerGroup::Blend : WorkerGroup::Refraction);
  outputImage_->unlockRect();
}

std::int32_t FrameDriver::AdvanceFrame(const FrameContext& frame) {
  const settings::Settings& s = frame.settings;

  const float now = hooks_.millisecondClock();
  frameDelta_ = (now - lastTick_) * 0.001f;
  lastTick_ = now;

  if (hooks_.optionButtonShowTime() > 0) {
    hooks_.showArrowCursor();
  } else if (!hooks_.optionsSheetOpen()) {
    hooks_.hideCursor();
  }

  if (!frame.paused) {
    updateRain(frame.elapsedTime, s, field_, random_, rainCountdown_);
    if (s.pictureChangeEnabled) hooks_.updatePictureChange(frame.elapsedTime);
    propagate();
    advanceFade(s);
    if (s.smoothEnabled) smooth();
    refract(s, s.pictureChangeEnabled);
    // Drops go in after the refraction, so they first show in the next unpaused frame's image; the
    // sources move even while their drops are turned off.
    if (waveSources_) {
      waveSources_->update(frame.elapsedTime);
      if (s.waveEnabled) waveSources_->stampDrops(field_, s.waveWidth, s.intensity);
    }
  }

  // While paused, the overlay is filled only if it is not filled yet.
  if (!frame.preview && s.desktopMode && (!frame.paused || !hooks_.overlayFilled()))
    hooks_.fillOverlay();
  return 0;
}

std::int32_t FrameDriver::DrawFrame(const FrameContext& frame) {
  if (frame.settings.desktopMode && !frame.preview) return 0;
  gfx::Device* device = frame.device;
  if (!device) return 0;
  device->clear(gfx::kClearTarget | gfx::kClearZBuffer, 0x000000FF, 1.0f, 0);
  if (gfx::failed(device->beginScene())) return 0;
  std::shared_ptr<gfx::Surface> target;
  if (outputImage_ && gfx::succeeded(device->getRenderTarget(&target)))
    device->copyRects(outputImage_.get(), target.get());
  target.reset();
  if (!frame.preview) hooks_.updateButtons(frameDelta_);
  device->endScene();
  return 0;
}

}  // namespace marivelle::water
