#pragma once
// Reading an encoded MP3 back: it must decode, and to the length asked for.
// The bytes can be handed over as the encoder makes them, so the check runs
// alongside the encode rather than after it.
#include <cstdint>
#include <span>

#include "engine/media/ffmpeg_handles.hpp"

namespace corvelo {

class Mp3Decoding {
 public:
  Mp3Decoding();
  ~Mp3Decoding();
  Mp3Decoding(const Mp3Decoding&) = delete;
  Mp3Decoding& operator=(const Mp3Decoding&) = delete;

  // The file's next bytes, cut anywhere. A damaged frame is dropped and
  // decoding goes on with the next.
  void add(std::span<const std::uint8_t> bytes);
  // Ends the file and answers the seconds of audio it decoded to; 0 when
  // nothing decoded.
  double finish();

 private:
  void decode(const AVPacket* packet);

  struct ParserClose {
    void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
  };
  std::unique_ptr<AVCodecParserContext, ParserClose> parser_;
  CodecContextPtr decoder_;
  PacketPtr packet_;
  FramePtr frame_;
  double seconds_ = 0;
};

// Seconds of audio that decoding the whole file yields; 0 when nothing decodes.
double decodedSeconds(std::span<const std::uint8_t> bytes);

// Fails with "Encoded MP3 did not pass independent duration/decode checks."
// when the MP3 decoded to nothing or to a length more than 0.25 s away from
// `expectedSeconds`.
void checkMp3Length(double decodedSeconds, double expectedSeconds);

}  // namespace corvelo
