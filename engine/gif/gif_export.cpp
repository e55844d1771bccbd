#include "engine/gif/gif_export.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "engine/failure.hpp"
#include "engine/gif/gif_frame_timing.hpp"
#include "engine/gif/gif_limits.hpp"
#include "engine/gif/gif_palette.hpp"
#include "engine/gif/gif_quantize.hpp"
#include "engine/gif/gif_writer.hpp"
#include "engine/image/output_frame.hpp"
#include "engine/layers/item_overlays.hpp"
#include "engine/image/pixel_rows.hpp"
#include "engine/settings/gif_timing.hpp"
#include "engine/settings/output_geometry.hpp"

namespace corvelo {
namespace {

void stopIfCancelled(const CancelToken& cancel) {
  if (cancel.cancelled()) throw Cancelled("Cancelled");
}

// Decoded frames waiting for the export: enough to ride out a slow frame
// either side, few enough that they hold little memory.
constexpr std::size_t kFramesAhead = 3;

std::size_t outputCapacity(const OutputGeometry& g, int frames) {
  const double sized = std::ceil(static_cast<double>(g.width) * g.height * frames * 1.5) + frames * 2048.0 + 1024;
  return static_cast<std::size_t>(std::min(static_cast<double>(GifLimits::bytes), sized));
}

}  // namespace

EncodedFile exportGifWith(const SourceFacts& item, const OutputSettings& settings, const GifFrameStages& render,
                          const ProgressCallback& progress, const CancelToken& cancel) {
  if (item.kind == SourceKind::image || item.width == 0) {
    throw Failure("Animated GIF requires a video or animated GIF source.");
  }
  const double d = settings.end - settings.start;
  const OutputGeometry g = outputGeometry(item, settings);
  const int fps = gifFrameRate(settings);
  if (!std::isfinite(d) || d <= 0 || d > GifLimits::seconds + 0.00000001 || settings.start < 0 ||
      settings.end > item.duration + 0.01) {
    throw Failure("GIF exports support a valid trim up to 15 seconds.");
  }
  if (g.width < 2 || g.width > GifLimits::width || g.height > GifLimits::height) {
    throw Failure("GIF export is limited to 640 pixels wide and 960 pixels high.");
  }
  const int frames = gifFrameCount(d, fps);
  if (frames > GifLimits::frames) {
    throw Failure("GIF exports are limited to 300 frames; shorten the trim or lower FPS.");
  }
  const int colors = checkedGifColors(settings.gifColors);
  const bool transparent = settings.outputBackground && settings.outputBackground->transparent;
  const std::vector<std::uint32_t> palette = gifPalette(colors, transparent);

  const std::size_t capacity = outputCapacity(g, frames);
  GifWriter writer(g.width, g.height, palette, gifLoopCount(settings), capacity);
  const GifQuantizer quantizer(colors, settings.gifDither);
  GifFrameOptions options;
  options.disposal = transparent ? 2 : 0;
  if (transparent) options.transparentIndex = 0;

  const auto width = static_cast<std::size_t>(g.width);
  Bytes indices(width * static_cast<std::size_t>(g.height));
  Bytes row(width * 4);
  // The first steps (decoding, for a video) run on a thread of their own a
  // few frames ahead, while each frame is finished, quantized and
  // compressed here: the decoder is kept fed while the other core turns
  // frames into GIF bytes.
  std::vector<double> times(static_cast<std::size_t>(frames));
  for (int k = 0; k < frames; ++k) times[static_cast<std::size_t>(k)] = settings.start + static_cast<double>(k) / fps;
  GifFramesAhead ahead(render, std::move(times), kFramesAhead);
  for (int k = 0; k < frames; ++k) {
    stopIfCancelled(cancel);
    const GifFrameFinish finish = ahead.next();
    const Canvas frame = finish();
    if (frame.width() != g.width || frame.height() != g.height) {
      throw std::logic_error("GIF frame does not have the output size");
    }
    // Each row goes from the canvas to its indices: straight when every
    // pixel is opaque (a video frame), else through one small row buffer,
    // over white for an opaque GIF and as straight RGBA for a transparent one.
    const bool asItIs = !transparent && frame.opaque();
    const std::uint8_t* pixels = frame.row(0);
    for (int y = 0; y < g.height; ++y, pixels += frame.stride()) {
      std::uint8_t* out = indices.data() + static_cast<std::size_t>(y) * width;
      if (transparent) {
        unpremultiplyRow(pixels, row.data(), g.width);
        quantizer.quantizeRow<0, 1, 2>(row.data(), g.width, y, out);
        markGifTransparencyRow(out, row.data(), width);
      } else if (asItIs) {
        quantizer.quantizeRow<2, 1, 0>(pixels, g.width, y, out);
      } else {
        overWhiteRow(pixels, row.data(), g.width);
        quantizer.quantizeRow<2, 1, 0>(row.data(), g.width, y, out);
      }
    }
    options.delay = gifFrameDelay(k, d, fps);
    writer.addFrame(indices, options);
    // One byte stays free for the trailer.
    if (writer.size() >= capacity - 1) throwGifBufferFull();
    if (progress) progress(static_cast<double>(k + 1) / frames);
  }
  return {writer.finish(), kGifMimeType};
}

EncodedFile exportGifWith(const SourceFacts& item, const OutputSettings& settings, const GifFrameRenderer& render,
                          const ProgressCallback& progress, const CancelToken& cancel) {
  const GifFrameStages whole = [&render](double seconds, const std::function<bool()>&) -> GifFrameFinish {
    auto canvas = std::make_shared<Canvas>(render(seconds));
    return [canvas] { return std::move(*canvas); };
  };
  return exportGifWith(item, settings, whole, progress, cancel);
}

EncodedFile exportGif(const RenderItem& item, const OutputSettings& settings, const ProgressCallback& progress,
                      const CancelToken& cancel) {
  // Layers are drawn over the fitted, colour-edited frame, prepared on the
  // first frame (after the export's own checks) for all of them.
  ItemOverlays overlays(item);
  const bool video = !isStillImage(item.facts) && item.facts.inputFormat != "GIF";
  if (!video) {
    const GifFrameRenderer render = [&](double seconds) {
      Canvas canvas = renderOutputFrame(item, settings, seconds, false);
      overlays.draw(canvas, settings, seconds);
      return canvas;
    };
    return exportGifWith(item.facts, settings, render, progress, cancel);
  }
  // A video frame is decoded ahead. It is converted there too when frames
  // are already waiting for the export; otherwise here, on the core that
  // would wait for the decoder. Each thread has its own converter. Layers
  // are drawn here.
  VideoFrameConverter aheadConverter;
  VideoFrameConverter exportConverter;
  const GifFrameStages stages = [&](double seconds, const std::function<bool()>& exportBehind) -> GifFrameFinish {
    const DecodedVideoFrame decoded = decodeVideoFrame(item.file.bytes, seconds, item.facts.duration);
    if (exportBehind()) {
      auto canvas = std::make_shared<Canvas>(renderOutputFrame(item, settings, seconds, decoded, aheadConverter, false));
      return [&, canvas, seconds] {
        overlays.draw(*canvas, settings, seconds);
        return std::move(*canvas);
      };
    }
    return [&, decoded, seconds] {
      Canvas canvas = renderOutputFrame(item, settings, seconds, decoded, exportConverter, false);
      overlays.draw(canvas, settings, seconds);
      return canvas;
    };
  };
  return exportGifWith(item.facts, settings, stages, progress, cancel);
}

}  // namespace corvelo
