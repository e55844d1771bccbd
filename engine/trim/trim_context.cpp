#include "engine/trim/trim_context.hpp"

#include <algorithm>
#include <cmath>

#include "engine/failure.hpp"
#include "engine/image/canvas.hpp"
#include "engine/image_codecs/picture_encoders.hpp"
#include "engine/image/render_item.hpp"
#include "engine/image/source_frame.hpp"
#include "engine/image/video_frame.hpp"
#include "engine/trim/waveform.hpp"

namespace corvelo {
namespace {

void checkCancel(const CancelToken& cancel) {
  if (cancel.cancelled()) throw Cancelled("Cancelled");
}

// The frames are drawn small from the start: a video frame is shrunk in the
// decoder's own conversion, not after.
FrameSize tileSourceSize(const SourceFacts& facts) {
  const double longSide = std::max(facts.width, facts.height);
  const double scale = longSide > kTileSourceSide ? kTileSourceSide / longSide : 1.0;
  return {std::max(1, static_cast<int>(std::lround(facts.width * scale))),
          std::max(1, static_cast<int>(std::lround(facts.height * scale)))};
}

Bytes frameStrip(const SourceFacts& facts, const MediaFile& file, double from, double to, const CancelToken& cancel) {
  const RenderItem item{facts, file};
  const FrameSize size = tileSourceSize(facts);
  Canvas strip(kTileWidth * kStripTiles, kTileHeight);
  const std::vector<double> times = stripTimes(facts.duration, from, to);
  // A clip's tile shows the key frame inside the tile's own stretch of time
  // when there is one: at a glance it is the same picture, and it takes one
  // decode instead of a run from the key frame, which keeps scrolling quick.
  const bool clip = facts.kind == SourceKind::video && !isAnimatedGif(facts);
  const double tileSpan = (to - from) / kStripTiles;
  for (int i = 0; i < kStripTiles; ++i) {
    checkCancel(cancel);
    const double time = times[static_cast<std::size_t>(i)];
    const Canvas frame = clip ? renderVideoKeyFrameNear(file.bytes, time, from + i * tileSpan, facts.duration, size)
                              : renderSourceFrameToDraw(item, time, size);
    // Cover the tile, centred; the tile's own bounds clip the overflow.
    const double factor = std::max(static_cast<double>(kTileWidth) / size.width,
                                   static_cast<double>(kTileHeight) / size.height);
    const double width = size.width * factor;
    const double height = size.height * factor;
    Canvas tile(kTileWidth, kTileHeight);
    tile.drawPicture(frame, (kTileWidth - width) / 2, (kTileHeight - height) / 2, width, height);
    strip.drawPicture(tile, kTileWidth * i, 0, kTileWidth, kTileHeight);
  }
  checkCancel(cancel);
  return encodeJpeg(strip, kStripJpegQuality);
}

}  // namespace

std::vector<double> stripTimes(double duration, double from, double to) {
  std::vector<double> times;
  for (int i = 0; i < kStripTiles; ++i) {
    const double t = std::min(duration - 0.02, from + (i + 0.5) / kStripTiles * (to - from));
    times.push_back(std::max(0.0, t));
  }
  return times;
}

TrimContext trimContext(const SourceFacts& facts, const MediaFile& file, double from, double to,
                        const CancelToken& cancel) {
  TrimContext context;
  context.from = from;
  context.to = to;
  if (facts.width > 0 && facts.height > 0) {
    context.strip = frameStrip(facts, file, from, to, cancel);
    return context;
  }
  if (!file.bytes || file.bytes->empty()) throw Failure(kWaveformUnavailable);
  context.sampled = to - from > kFullWaveformSeconds;
  context.peaks = waveformPeaks(file.view(), from, to, kWaveformBins, context.sampled, cancel);
  return context;
}

}  // namespace corvelo
