#pragma once
// Which of the codecs behind the video and audio outputs can be encoded on
// this machine: H.264 and VP9 at 1280 × 720, AAC and Opus at 48000 Hz stereo.
namespace corvelo {

struct EncoderCapabilities {
  bool h264 = false;  // "mp4" video
  bool vp9 = false;   // "webm" video
  bool aac = false;   // "mp4" and "m4a" audio
  bool opus = false;  // "webm" and "ogg" audio
  bool operator==(const EncoderCapabilities&) const = default;
};

// Asks the encoders now: each is opened once with the settings above and
// closed again.
EncoderCapabilities probeEncoders();

enum class EncoderCodec { h264, vp9, aac, opus };

// Whether one of the codecs above can be encoded here, asked once per process
// on first use (a test open, as above); safe from any thread.
bool platformCanEncode(EncoderCodec codec);

// All four, each asked as platformCanEncode asks it.
EncoderCapabilities platformEncoderCapabilities();

}  // namespace corvelo
