#include "engine/color/hdr_to_sdr.hpp"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include <new>
#include <string>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

constexpr const char* kFailed = "Video frames could not be converted to SDR colours.";

// Linear light in which SDR white is 1.0: the scale zimg gives SDR pictures
// carried in HLG or PQ.
constexpr const char* kNominalPeak = "100";
// The tone curve keeps light up to 0.9 of SDR white as it is and rolls the
// rest, up to the content's peak (from its light level or mastering
// display, else 10 × SDR white), smoothly into the remaining tenth.
constexpr const char* kToneCurve = "tonemap=mobius:param=0.9:desat=0";

const char* transferName(AVColorTransferCharacteristic transfer) {
  return transfer == AVCOL_TRC_SMPTE2084 ? "smpte2084" : "arib-std-b67";
}

const char* primariesName(AVColorPrimaries primaries) {
  switch (primaries) {
    case AVCOL_PRI_BT709: return "709";
    case AVCOL_PRI_SMPTE170M: return "170m";
    case AVCOL_PRI_SMPTE431: return "smpte431";
    case AVCOL_PRI_SMPTE432: return "smpte432";
    default: return "2020";  // what HLG and PQ video is made in
  }
}

const char* matrixName(AVColorSpace matrix) {
  switch (matrix) {
    case AVCOL_SPC_BT709: return "709";
    case AVCOL_SPC_BT470BG: return "470bg";
    case AVCOL_SPC_SMPTE170M: return "170m";
    case AVCOL_SPC_BT2020_CL: return "2020_cl";
    case AVCOL_SPC_ICTCP: return "ictcp";
    default: return "2020_ncl";
  }
}

// The filters from the decoded picture to the output, as libavfilter's graph text.
std::string chainFor(const AVFrame& source, int width, int height, AVPixelFormat format) {
  // One pass takes the picture to linear light in BT.709 primaries at the
  // output size: resizing there averages light as it should, and the float
  // stages after it see the output size only.
  std::string chain = "zscale=w=" + std::to_string(width) + ":h=" + std::to_string(height) +
                      ":filter=bicubic:t=linear:npl=" + kNominalPeak +
                      ":tin=" + transferName(source.color_trc) + ":pin=" + primariesName(source.color_primaries) +
                      ":min=" + matrixName(source.colorspace) +
                      ":rin=" + (source.color_range == AVCOL_RANGE_JPEG ? "full" : "limited") +
                      ":p=709,format=gbrpf32le," + kToneCurve;
  if (format == AV_PIX_FMT_YUV420P) return chain + ",zscale=t=709:m=709:r=limited,format=yuv420p";
  return chain + ",zscale=t=709,format=gbrp,format=bgra";
}

}  // namespace

void HdrToSdr::build(const AVFrame& source, int width, int height, AVPixelFormat format) {
  input_ = output_ = nullptr;
  graph_.reset(avfilter_graph_alloc());
  if (!graph_) throw std::bad_alloc();
  graph_->nb_threads = 0;  // slices of each picture on every core

  const std::string sourceArgs = "video_size=" + std::to_string(source.width) + "x" + std::to_string(source.height) +
                                 ":pix_fmt=" + std::to_string(source.format) + ":time_base=1/1:pixel_aspect=1/1";
  if (avfilter_graph_create_filter(&input_, avfilter_get_by_name("buffer"), "in", sourceArgs.c_str(), nullptr,
                                   graph_.get()) < 0 ||
      avfilter_graph_create_filter(&output_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                   graph_.get()) < 0) {
    throw Failure(kFailed);
  }
  FilterInOutPtr opened(avfilter_inout_alloc());
  FilterInOutPtr closed(avfilter_inout_alloc());
  if (!opened || !closed) throw std::bad_alloc();
  opened->name = av_strdup("in");
  opened->filter_ctx = input_;
  closed->name = av_strdup("out");
  closed->filter_ctx = output_;
  if (!opened->name || !closed->name) throw std::bad_alloc();
  AVFilterInOut* outputs = opened.release();
  AVFilterInOut* inputs = closed.release();
  const int parsed = avfilter_graph_parse_ptr(graph_.get(), chainFor(source, width, height, format).c_str(), &inputs,
                                              &outputs, nullptr);
  // Whatever the parser left unlinked is still ours to free.
  FilterInOutPtr leftInputs(inputs);
  FilterInOutPtr leftOutputs(outputs);
  if (parsed < 0 || avfilter_graph_config(graph_.get(), nullptr) < 0) {
    graph_.reset();
    throw Failure(kFailed);
  }
}

const AVFrame& HdrToSdr::convert(const AVFrame& source, int width, int height, AVPixelFormat format) {
  const std::string key = std::to_string(source.width) + "x" + std::to_string(source.height) + "/" +
                          std::to_string(source.format) + "/" + std::to_string(source.color_trc) + "/" +
                          std::to_string(source.color_primaries) + "/" + std::to_string(source.colorspace) + "/" +
                          std::to_string(source.color_range) + "/" + std::to_string(source.chroma_location) + "->" +
                          std::to_string(width) + "x" + std::to_string(height) + "/" + std::to_string(format);
  if (!graph_ || key != key_) {
    key_.clear();
    build(source, width, height, format);
    key_ = key;
  }
  FramePtr picture = makeFrame();
  if (av_frame_ref(picture.get(), &source) < 0) throw std::bad_alloc();
  // Frames pass one by one; timestamps play no part.
  picture->pts = AV_NOPTS_VALUE;
  av_frame_unref(converted_.get());
  if (av_buffersrc_add_frame_flags(input_, picture.get(), 0) < 0 ||
      av_buffersink_get_frame(output_, converted_.get()) < 0) {
    // A graph that failed midway is not reused.
    graph_.reset();
    key_.clear();
    throw Failure(kFailed);
  }
  return *converted_;
}

}  // namespace corvelo
