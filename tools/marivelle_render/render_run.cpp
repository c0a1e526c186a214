/*
 * Runs the application headless on in-memory services and turns what it presents into files.
 * renderFrames fills the in-memory registry from a store when one is named, installs hooks on the
 * platform, and then hands control to runRippleApp until it returns. The wait hook moves the clock
 * by one fixed step, while the present and overlay observers count frames and write the wanted
 * ones. They share the frame count, the idle count and the first write error, so they must be in
 * place before the application starts; afterwards the same values decide the exit code.
 */
#include "tools/marivelle_render/render_run.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "app/in_memory_platform.h"
#include "app/run_marivelle.h"
#include "platform/sqlite/sqlite_registry.h"
#include "settings/settings_store.h"
#include "store/registry_messages.h"
#include "tools/marivelle_render/frame_names.h"
#include "tools/marivelle_render/png_writer.h"
#include "tools/marivelle_render/registry_copy.h"

namespace marivelle::render {

// Rounds to the nearest count, then looks up to 64 counts to either side for one whose quotient is
// the same float as the step. With 1/60 at 1000000 counts a second the nearest is 16667, but
// neighbouring counts lie much further apart than floats do there, so none matches and 16667
// itself is returned.
std::int64_t countsForStep(double step, std::int64_t countsPerSecond) {
  const float wanted = static_cast<float>(step);
  const double perSecond = static_cast<double>(countsPerSecond);
  const auto nearest = static_cast<std::int64_t>(std::llround(step * perSecond));
  // Working outwards makes the closest match win, the lower one on a tie. Zero and negative counts
  // are passed over.
  for (std::int64_t d = 0; d <= 64; ++d) {
    for (const std::int64_t c : {nearest - d, nearest + d}) {
      if (c > 0 && static_cast<float>(static_cast<double>(c) / perSecond) == wanted) return c;
    }
  }
  // At least one count, since a step of zero would leave the wait hook advancing the clock by
  // nothing.
  return nearest > 0 ? nearest : 1;
}

namespace {

platform::OverlayPixelFormat pixelFormatOf(OverlayKind kind) {
  switch (kind) {
    case OverlayKind::Uyvy:
      return platform::fourCCFormat(platform::kFourCCUyvy);
    case OverlayKind::Yuy2:
      return platform::fourCCFormat(platform::kFourCCYuy2);
    case OverlayKind::Rgb:
      // Leaves the switch for the return below it, so the function also has a result after the
      // last case.
      break;
  }
  return platform::rgbFormat(32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu);
}

// The header line, then the rows as the overlay holds them, padding included.
bool writeOverlay(const std::string& path, OverlayKind kind, const platform::OverlayLock& overlay,
                  std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) {
    out << "overlay " << overlayKindName(kind) << " " << overlay.width << " " << overlay.height
        << " " << overlay.pitch << "\n";
    // Both factors are widened before the multiplication, so the byte count is not limited to the
    // range of int.
    out.write(
        reinterpret_cast<const char*>(overlay.bits),
        static_cast<std::streamsize>(overlay.pitch) * static_cast<std::streamsize>(overlay.height));
    // Closing flushes what is still buffered, so a write that fails only then is caught by the
    // test below, as is a file that never opened.
    out.close();
  }
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

int renderFrames(const RenderOptions& options, std::ostream& err, std::ostream* diagnostics) {
  app::InMemoryPlatform platform(options.width, options.height);

  if (!options.registry.empty()) {
    std::error_code ec;
    // With an error code this returns false instead of throwing, so a path that cannot be examined
    // ends here too.
    if (!std::filesystem::is_regular_file(options.registry, ec)) {
      err << "marivelle-render: no store file at " << options.registry << "\n";
      return 1;
    }
    // Only ever read: the file, its log and its folder stay exactly as they were.
    platform::SqliteRegistry store(options.registry, platform::kDefaultRegistryBusyTimeoutMs,
                                   diagnostics, platform::StoreFileAccess::ReadOnly);
    store.setNoticeObserver(store::printRegistryNotices("marivelle-render"));
    const platform::RegStatus status =
        copyKeyTree(store, platform.registry, settings::kRegistryKeyPath);
    if (status != platform::kRegOk) {
      // The store's own account of its file goes before the general text for the status.
      const std::string problem = store.fileProblem();
      err << "marivelle-render: cannot read " << options.registry << ": "
          << (problem.empty() ? store::regStatusText(status) : "it " + problem) << "\n";
      return 1;
    }
  }
  if (!options.pictures.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_directory(options.pictures, ec)) {
      err << "marivelle-render: " << options.pictures << " is not a folder\n";
      return 1;
    }
  }
  platform.diagnostics = diagnostics;
  platform.notices = &err;
  platform.clock.useRealProcessCpuTime(true);

  std::optional<FrameNames> names;
  // Whether names is set tells the present observer which way to write: numbered files during the
  // run, or one file at its end.
  if (options.every > 0) names = FrameNames::parse(options.out);

  const std::int64_t step = countsForStep(options.step, platform.clock.countsPerSecond());
  // A run that never presents (a device that is gone, a failure shown as the error box) is
  // ended after this many idle steps without a frame.
  constexpr int kStepsWithoutFrame = 1000;
  int presented = 0, idleSinceFrame = 0;
  bool exitPosted = false;
  std::string writeError;
  platform::WindowHandle window = 0;

  // Ends the run as a user would, with Escape, and posts it once however often it is asked for. It
  // goes to the window that last presented; before a first frame, and in desktop mode, that is
  // unknown and the first window created takes its place.
  const auto requestExit = [&] {
    if (exitPosted) return;
    exitPosted = true;
    const platform::WindowHandle target = window
                                              ? window
                                              : (platform.windows.createdWindows().empty()
                                                     ? 0
                                                     : platform.windows.createdWindows().front());
    platform.windows.postMessage({target, platform::kWmKeyDown, platform::kVkEscape, 0});
  };

  // The display refreshes once a step: each refresh is a frame of the run.
  platform.windows.setRefreshInterval(step);
  platform.windows.setWaitHook([&](std::int64_t) {
    platform.clock.advanceCounts(step);
    // A frame sets the count back to 0, so it takes 1001 waits in a row without one to ask for the
    // exit.
    if (++idleSinceFrame > kStepsWithoutFrame) requestExit();
  });
  platform.windows.setPresentObserver(
      [&](platform::WindowHandle w, const std::uint8_t* bgrx, int pitch, int width, int height) {
        window = w;
        idleSinceFrame = 0;
        // More frames can arrive between posting Escape and the application acting on it; they are
        // neither counted nor written.
        if (presented >= options.frames) return;
        ++presented;
        std::string error;
        // Frames count from 1: with every at 10 and frames at 25, frames 10 and 20 are written and
        // 25 only ends the run.
        if (names && presented % options.every == 0) {
          if (!writePng(names->name(presented), bgrx, pitch, width, height, &error) &&
              writeError.empty())
            writeError = error;
        } else if (!names && presented == options.frames) {
          if (!writePng(options.out, bgrx, pitch, width, height, &error) && writeError.empty())
            writeError = error;
        }
        // A failed write ends the run early, as no later frame could make it succeed.
        if (presented == options.frames || !writeError.empty()) requestExit();
      });

  const bool desktopMode = !options.overlayOut.empty();
  if (desktopMode) {
    // Desktop mode shows no window frames: each overlay shown is a frame.
    platform.overlay.offerFormats({pixelFormatOf(options.overlayFormat)});
    platform.overlay.setUpdateObserver([&](const platform::OverlayLock& overlay) {
      idleSinceFrame = 0;
      if (presented >= options.frames) return;
      ++presented;
      std::string error;
      // Earlier overlays are only counted; the last one asked for is written.
      if (presented == options.frames &&
          !writeOverlay(options.overlayOut, options.overlayFormat, overlay, &error) &&
          writeError.empty())
        writeError = error;
      if (presented == options.frames || !writeError.empty()) requestExit();
    });
  }

  frame::PlatformServices services = platform.services("marivelle-render /t");
  app::RippleOptions run;
  // The mode the arguments ask for, whatever a store given with --registry says.
  run.desktopMode = desktopMode;
  run.seed = options.seed;
  run.waitForLoads = true;
  // Every step of its own is a frame, whatever the stored frame rate.
  run.everyRefresh = true;
  if (!options.pictures.empty()) run.pictureFolder = options.pictures;
  app::runRippleApp(services, std::move(run));

  // Tested before the frame count, because a failed write also cuts the run short and would
  // otherwise be reported as missing frames.
  if (!writeError.empty()) {
    err << "marivelle-render: " << writeError << "\n";
    return 1;
  }
  if (presented < options.frames) {
    err << "marivelle-render: the run ended after " << presented << " of " << options.frames
        << " frames";
    // The latest error box gives the reason, or the latest message box when there was no error
    // box.
    const auto& boxes = platform.windows.errorBoxes();
    const auto& messages = platform.windows.messageBoxes();
    if (!boxes.empty()) {
      err << ": " << boxes.back().text;
    } else if (!messages.empty()) {
      err << ": " << messages.back().text;
    }
    err << "\n";
    return 1;
  }
  return 0;
}

}  // namespace marivelle::render
