/*
 * Decides from stream and frame properties whether video is HLG or PQ, and which colour tags
 * follow from that. hdrSignalOf makes the decision for a stream; adoptHdrSignal uses its result to
 * complete a decoded frame, which isHdrFrame can then recognise.
 */
#include "engine/color/hdr_signal.hpp"

extern "C" {
#include <libavutil/dovi_meta.h>
}

namespace corvelo {
namespace {

bool isHdrTransfer(AVColorTransferCharacteristic transfer) {
  return transfer == AVCOL_TRC_ARIB_STD_B67 || transfer == AVCOL_TRC_SMPTE2084;
}

// The transfer of a Dolby Vision stream's base layer, by its signal
// compatibility: 1 (HDR10) and 6 (BT.2100 PQ) are PQ, 4 is HLG; 0 (no
// compatible base) and 2 (SDR) give none.
std::optional<AVColorTransferCharacteristic> doviBaseTransfer(const AVStream& stream) {
  std::size_t size = 0;
  const auto* record = reinterpret_cast<const AVDOVIDecoderConfigurationRecord*>(
      av_stream_get_side_data(&stream, AV_PKT_DATA_DOVI_CONF, &size));
  // The size test keeps the fields from being read past the end of a shorter record; without a
  // base layer there is no transfer to report.
  if (!record || size < sizeof(AVDOVIDecoderConfigurationRecord) || !record->bl_present_flag) return std::nullopt;
  switch (record->dv_bl_signal_compatibility_id) {
    case 1:
    case 6: return AVCOL_TRC_SMPTE2084;
    case 4: return AVCOL_TRC_ARIB_STD_B67;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<HdrSignal> hdrSignalOf(const AVStream& stream) {
  const AVCodecParameters& parameters = *stream.codecpar;
  if (parameters.color_space == AVCOL_SPC_RGB) return std::nullopt;
  HdrSignal signal;
  // The stream's own HLG or PQ tag wins; the Dolby Vision record is consulted only when that tag
  // is something else.
  if (isHdrTransfer(parameters.color_trc)) {
    signal.transfer = parameters.color_trc;
  } else if (const auto base = doviBaseTransfer(stream)) {
    signal.transfer = *base;
  } else {
    return std::nullopt;
  }
  // Unspecified values leave the BT.2020 defaults in place, so a returned signal always names
  // primaries and a matrix.
  if (parameters.color_primaries != AVCOL_PRI_UNSPECIFIED) signal.primaries = parameters.color_primaries;
  if (parameters.color_space != AVCOL_SPC_UNSPECIFIED) signal.matrix = parameters.color_space;
  return signal;
}

bool isHdrFrame(const AVFrame& frame) {
  return isHdrTransfer(frame.color_trc) && frame.colorspace != AVCOL_SPC_RGB;
}

void adoptHdrSignal(AVFrame& frame, const std::optional<HdrSignal>& signal) {
  if (!signal) return;
  // This replaces even a definite SDR transfer such as BT.709, while primaries and matrix are only
  // filled in where unspecified.
  if (!isHdrTransfer(frame.color_trc)) frame.color_trc = signal->transfer;
  if (frame.color_primaries == AVCOL_PRI_UNSPECIFIED) frame.color_primaries = signal->primaries;
  if (frame.colorspace == AVCOL_SPC_UNSPECIFIED) frame.colorspace = signal->matrix;
}

ColourTags outputColourTags(const AVStream& stream) {
  if (hdrSignalOf(stream)) return {AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709};
  const AVCodecParameters& parameters = *stream.codecpar;
  // An RGB stream tagged PQ also ends here, since hdrSignalOf gives no signal for RGB.
  if (parameters.color_space == AVCOL_SPC_RGB) return {};
  return {parameters.color_primaries, parameters.color_trc, parameters.color_space};
}

}  // namespace corvelo
