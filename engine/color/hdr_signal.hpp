#pragma once
// Recognises video whose transfer carries light beyond SDR (HLG or PQ): from
// each frame's colour properties, and from the stream's own properties and
// Dolby Vision configuration where the frames leave them out. Such video is
// shown through its base layer: a Dolby Vision profile 8.4 stream as HLG,
// 8.1 (and 7, 8.6) as PQ.
#include <optional>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace corvelo {

struct HdrSignal {
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;  // HLG or PQ
  AVColorPrimaries primaries = AVCOL_PRI_BT2020;
  AVColorSpace matrix = AVCOL_SPC_BT2020_NCL;
};

// The stream's HDR signal; none for SDR video.
std::optional<HdrSignal> hdrSignalOf(const AVStream& stream);

// Whether a decoded frame's transfer is HLG or PQ.
bool isHdrFrame(const AVFrame& frame);

// Gives a decoded frame the stream's HDR transfer when its own is not HLG or
// PQ, and the stream's primaries and matrix where its own are unspecified.
// Nothing changes without a signal.
void adoptHdrSignal(AVFrame& frame, const std::optional<HdrSignal>& signal);

// The colour description an 8-bit output of the stream is tagged with:
// BT.709 throughout for HDR sources (their pictures are converted to it),
// else the source's own, except for RGB sources, which stay unspecified.
struct ColourTags {
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
};
ColourTags outputColourTags(const AVStream& stream);

}  // namespace corvelo
