#pragma once
// The output picture of an item: the source picture fitted into the output
// geometry, zoomed, padded, colour-edited, laid over the output background
// and overlaid with its layers, in that order.
#include "engine/image/canvas.hpp"
#include "engine/image/render_item.hpp"
#include "engine/image/video_frame.hpp"
#include "engine/settings/output_settings.hpp"

namespace corvelo {

// A canvas of outputGeometry(item, settings), with the source picture at
// `seconds`. `drawLayers` false leaves the layers to the caller.
Canvas renderOutputFrame(const RenderItem& item, const OutputSettings& settings, double seconds,
                         bool drawLayers = true);

// The same for a video item, from its frame at `seconds` decoded already
// (decodeVideoFrame), converted by `converter`.
Canvas renderOutputFrame(const RenderItem& item, const OutputSettings& settings, double seconds,
                         const DecodedVideoFrame& frame, VideoFrameConverter& converter, bool drawLayers = true);


}  // namespace corvelo
