#pragma once
// The pictures of a layered video export: the item's video decoded once
// from the trim start onwards and drawn at the output size and fit in 8-bit
// 4:2:0, the frame showing at each asked time (the last one whose time is
// at or before it; the first one before that).
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/color/hdr_signal.hpp"
#include "engine/media/ffmpeg_handles.hpp"
#include "engine/media/memory_io.hpp"
#include "engine/transcode/cancel_token.hpp"
#include "engine/transcode/picture_drawer.hpp"
#include "engine/transcode/track_reader.hpp"

namespace corvelo {

class LayeredVideoFrames {
 public:
  // Fails with "Video export requires a video track." or "Video decoding
  // failed.". The bytes must outlive the reader.
  LayeredVideoFrames(std::span<const std::uint8_t> file, double start, int width, int height, std::string fit);

  // The frame at `seconds` on the source timeline, drawn to the output size.
  // It may be painted on; it is valid until the next call. Times must not
  // go backwards.
  AVFrame& frameAt(double seconds, const CancelToken& cancel);

  // The colour around a fitted picture (limited-range Y, U, V); black by default.
  void setPadding(std::array<std::uint8_t, 3> yuv) { drawer_->setPadding(yuv); }

  // The colours of the pictures, for the encoder's tags (BT.709 for HDR
  // sources, whose pictures are converted to SDR).
  AVColorPrimaries primaries() const { return primaries_; }
  AVColorTransferCharacteristic transfer() const { return transfer_; }
  AVColorSpace matrix() const { return matrix_; }

 private:
  bool decodeNext(const CancelToken& cancel);
  double timeOf(const AVFrame& frame) const;

  std::unique_ptr<TrackReader> reader_;
  CodecContextPtr decoder_;
  std::unique_ptr<PictureDrawer> drawer_;
  PacketPtr packet_;
  FramePtr shown_;  // the frame showing at the last asked time
  FramePtr next_;   // the first frame after it, once decoded
  double tick_ = 0;
  double origin_ = 0;
  bool ended_ = false;
  AVColorPrimaries primaries_ = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer_ = AVCOL_TRC_UNSPECIFIED;
  AVColorSpace matrix_ = AVCOL_SPC_UNSPECIFIED;
  std::optional<HdrSignal> hdrSignal_;  // the source's, for frames that leave it out
};

}  // namespace corvelo
