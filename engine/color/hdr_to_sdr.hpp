#pragma once
// Converts HLG and PQ video pictures (isHdrFrame) to 8-bit BT.709 SDR:
// through the source's transfer and primaries to linear light, scaled there
// to the wanted size, tone-mapped where the light goes beyond SDR white, and
// encoded with the BT.709 transfer. libavfilter's zscale (libzimg) does the
// colour and size, its tonemap filter the highlights.
#include <string>

#include "engine/media/ffmpeg_handles.hpp"
#include "engine/media/filter_handles.hpp"

namespace corvelo {

class HdrToSdr {
 public:
  // `width` × `height` in `format`: AV_PIX_FMT_YUV420P (limited range, BT.709
  // matrix) or AV_PIX_FMT_BGRA (full range, opaque). The frame stays owned
  // by the converter and is valid until the next call. Fails with
  // "Video frames could not be converted to SDR colours." when the graph
  // cannot be built or refuses the picture.
  const AVFrame& convert(const AVFrame& source, int width, int height, AVPixelFormat format);

 private:
  void build(const AVFrame& source, int width, int height, AVPixelFormat format);

  std::string key_;  // what the graph was built for
  FilterGraphPtr graph_;
  AVFilterContext* input_ = nullptr;   // owned by graph_
  AVFilterContext* output_ = nullptr;  // owned by graph_
  FramePtr converted_ = makeFrame();
};

}  // namespace corvelo
