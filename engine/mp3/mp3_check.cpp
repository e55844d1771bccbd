/*
 * Decodes an MP3 with FFmpeg and adds up the playing time of the frames that come out, so the
 * length is measured from the audio itself. Bytes go through the parser, which cuts them into
 * packets, and each packet goes to the decoder. Finishing drains first the parser, then the
 * decoder, so no bytes may be added after it. The length check only compares two numbers and needs
 * no decoder.
 */
#include "engine/mp3/mp3_check.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "engine/failure.hpp"

namespace corvelo {

constexpr double kLengthTolerance = 0.25;  // seconds

Mp3Decoding::Mp3Decoding()
    : parser_(av_parser_init(AV_CODEC_ID_MP3)), packet_(makePacket()), frame_(makeFrame()) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MP3);
  decoder_.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
  if (!parser_ || !decoder_) throw std::bad_alloc();
  if (avcodec_open2(decoder_.get(), codec, nullptr) < 0) throw Failure("The MP3 decoder could not be loaded.");
}

Mp3Decoding::~Mp3Decoding() = default;

void Mp3Decoding::add(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // The parser takes its length as an int, so a larger span is handed over in pieces.
    const int size = static_cast<int>(std::min<std::size_t>(left, INT_MAX));
    const int used = av_parser_parse2(parser_.get(), decoder_.get(), &packet_->data, &packet_->size, at, size,
                                      AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (used < 0) return;
    // One call may consume only part of the input, since it yields at most one packet.
    at += used;
    left -= static_cast<std::size_t>(used);
    if (packet_->size > 0) decode(packet_.get());
  }
}

double Mp3Decoding::finish() {
  // The parser holds the last frame until it knows the file has ended.
  av_parser_parse2(parser_.get(), decoder_.get(), &packet_->data, &packet_->size, nullptr, 0, AV_NOPTS_VALUE,
                   AV_NOPTS_VALUE, 0);
  if (packet_->size > 0) decode(packet_.get());
  // A null packet makes the decoder give out the frames it still holds.
  decode(nullptr);
  return seconds_;
}

void Mp3Decoding::decode(const AVPacket* packet) {
  // A damaged frame is refused here or on the way out; either way it is skipped.
  if (avcodec_send_packet(decoder_.get(), packet) < 0 && packet) return;
  while (avcodec_receive_frame(decoder_.get(), frame_.get()) >= 0) {
    // Each frame counts at its own rate: 1152 samples at 44100 Hz add about 0.026 s.
    if (frame_->sample_rate > 0) seconds_ += static_cast<double>(frame_->nb_samples) / frame_->sample_rate;
    av_frame_unref(frame_.get());
  }
}

double decodedSeconds(std::span<const std::uint8_t> bytes) {
  Mp3Decoding decoding;
  decoding.add(bytes);
  return decoding.finish();
}

void checkMp3Length(double decodedSeconds, double expectedSeconds) {
  // The zero test is needed for short files: 0 s against 0.1 s lies within the tolerance.
  if (decodedSeconds <= 0 || std::abs(decodedSeconds - expectedSeconds) > kLengthTolerance) {
    throw Failure("Encoded MP3 did not pass independent duration/decode checks.");
  }
}

}  // namespace corvelo
