#pragma once
// Opening the video encoder of a joined output: the usual settings first,
// then, for MP4, H.264 Baseline at level 4.0, which encoders that refuse the
// usual profile and level for a size or rate may still take.
#include <functional>
#include <memory>

#include "engine/transcode/video_encoder.hpp"

namespace corvelo {

using VideoEncoderOpen =
    std::function<std::unique_ptr<VideoEncoder>(const VideoEncoderSettings&, VideoEncoder::PacketOut)>;

// Fails with "This device cannot encode joined {MP4 or WEBM} video." when no
// attempt opens. `open` stands in for VideoEncoder::open in tests.
std::unique_ptr<VideoEncoder> openJoinedVideoEncoder(const VideoEncoderSettings& settings,
                                                     const VideoEncoder::PacketOut& out,
                                                     const VideoEncoderOpen& open = VideoEncoder::open);

}  // namespace corvelo
