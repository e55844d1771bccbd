#include "engine/probe/decode_trial.hpp"

namespace corvelo {
namespace {

// Enough packets to get past a reordering delay or the samples an audio
// decoder discards at the start, without decoding the whole track.
constexpr int kPacketsTried = 8;

}  // namespace

DecodeTrial::DecodeTrial(const AVCodecParameters& parameters) {
  // One thread: the first frame comes out without a threading delay and the
  // trial starts no threads.
  decoder_ = openDecoder(parameters, AVRational{0, 1}, DecoderThreads::single);
  if (!decoder_) {
    settle(false);
    return;
  }
  // Video is tried on its first key frame alone: the pictures after it are
  // only parsed, which spares decoding several large frames on one thread
  // while a file is added. A reordering decoder gives the key frame out when
  // it is drained.
  if (decoder_->codec_type == AVMEDIA_TYPE_VIDEO) decoder_->skip_frame = AVDISCARD_NONKEY;
  frame_ = makeFrame();
}

void DecodeTrial::settle(bool decodable) {
  settled_ = true;
  decodable_ = decodable;
  decoder_.reset();
  frame_.reset();
}

void DecodeTrial::receive() {
  while (!settled_) {
    const int result = avcodec_receive_frame(decoder_.get(), frame_.get());
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
    if (result < 0) {
      settle(false);
      return;
    }
    settle(true);
  }
}

void DecodeTrial::offer(const AVPacket& packet) {
  if (settled_) return;
  const bool video = decoder_->codec_type == AVMEDIA_TYPE_VIDEO;
  if (video && !fed_ && !(packet.flags & AV_PKT_FLAG_KEY)) return;
  fed_ = true;
  int result = avcodec_send_packet(decoder_.get(), &packet);
  if (result == AVERROR(EAGAIN)) {
    receive();
    if (settled_) return;
    result = avcodec_send_packet(decoder_.get(), &packet);
  }
  if (result < 0) {
    settle(false);
    return;
  }
  receive();
  if (!settled_ && ++packetsOffered_ >= kPacketsTried) finish();
}

bool DecodeTrial::finish() {
  if (!settled_) {
    if (avcodec_send_packet(decoder_.get(), nullptr) >= 0) receive();
    // No frame yet but no error either: the decoder took the packets (an
    // audio decoder may still be discarding its leading samples).
    if (!settled_) settle(true);
  }
  return decodable_;
}

}  // namespace corvelo
