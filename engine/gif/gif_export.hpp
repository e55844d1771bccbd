#pragma once
// An animated GIF of a trimmed range of a video or animated GIF: every frame
// drawn by the still image pipeline, mapped to the fixed palette and written
// with delays that add up to the trim.
#include <functional>

#include "engine/bytes.hpp"
#include "engine/gif/gif_frames_ahead.hpp"
#include "engine/image/canvas.hpp"
#include "engine/image/render_item.hpp"
#include "engine/settings/output_settings.hpp"
#include "engine/settings/source_facts.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

inline constexpr const char* kGifMimeType = "image/gif";

// Draws the output picture (layers included) at a time on the source timeline.
// Called for one frame at a time, in order, on a thread of its own.
using GifFrameRenderer = std::function<Canvas(double seconds)>;

// The GIF ("image/gif") of the item's trim. Fails with the sentences of the
// GIF limits before drawing anything; checks cancellation before every frame
// and reports the share of frames done.
EncodedFile exportGif(const RenderItem& item, const OutputSettings& settings, const ProgressCallback& progress,
                      const CancelToken& cancel);

// The same with another way of drawing each frame.
EncodedFile exportGifWith(const SourceFacts& item, const OutputSettings& settings, const GifFrameRenderer& render,
                          const ProgressCallback& progress, const CancelToken& cancel);
EncodedFile exportGifWith(const SourceFacts& item, const OutputSettings& settings, const GifFrameStages& render,
                          const ProgressCallback& progress, const CancelToken& cancel);

}  // namespace corvelo
