/*
 * Writes a joined file into memory and hands it back only after reading it again. The constructor
 * opens the encoders and adds a muxer stream for each; start() then opens the file, addFrame() and
 * audio() feed the encoders, and finish() drains them, closes the muxer and checks the bytes.
 * Encoded packets reach the muxer through callbacks that hold `this`, so the object has to stay
 * where it was constructed.
 */
#include "engine/join/join_output.hpp"

#include <cmath>

#include "engine/failure.hpp"
#include "engine/join/join_canvas.hpp"
#include "engine/join/join_media.hpp"
#include "engine/join/join_sound.hpp"
#include "engine/join/joined_video_encoder.hpp"
#include "engine/math/round.hpp"
#include "engine/probe/media_inspection.hpp"
#include "engine/transcode/output_check.hpp"

namespace corvelo {
namespace {

// Output times are arbitrary (segments of any length follow each other), so
// frames are stamped on a fine clock.
constexpr AVRational kTimeBase{1, 90000};
constexpr double kAudioBitrate = 128000;
constexpr double kDurationTolerance = 0.15;

// The muxer name picks the file layout and the MIME type goes into the result; the codec name is
// used only in the error text.
struct Container {
  const char* muxer;
  const char* mimeType;
  const char* audioCodec;
};

// Any format not matched above the last line is treated as WAVE, so a new format needs its own
// entry here.
Container containerOf(const std::string& format) {
  if (format == "mp4") return {"mp4", "video/mp4", "AAC"};
  if (format == "webm") return {"webm", "video/webm", "OPUS"};
  if (format == "m4a") return {"ipod", "audio/mp4", "AAC"};
  if (format == "ogg") return {"ogg", "audio/ogg", "OPUS"};
  return {"wav", "audio/wav", "PCM-S16"};
}

}  // namespace

std::int64_t joinVideoBitrate(const JoinOptions& options, const OutputGeometry& canvas, std::int64_t budget,
                              double seconds, bool withAudio) {
  // The doubling for a reference applies to the default only; a bitrate that was asked for is
  // taken as it is.
  const std::int64_t wanted =
      options.bitrate.value_or(defaultJoinBitrate(canvas.width, canvas.height) * (options.reference ? 2 : 1));
  // With 1,048,576 bytes over 10 s this gives 671,088 b/s, or 543,088 once sound is taken off.
  // `seconds` must be above zero because it divides the budget.
  const auto cap = static_cast<std::int64_t>(std::floor(static_cast<double>(budget) * 8 * 0.8 / seconds)) -
                   (withAudio ? static_cast<std::int64_t>(kAudioBitrate) : 0);
  // A budget too small for any picture is the size limit speaking, not the encoder.
  if (cap <= 0) throw Failure(joinSizeLimitText(budget));
  return std::min(wanted, cap);
}

std::string joinSizeLimitText(std::int64_t budget) {
  // Megabytes are decimal and rounded, so a budget of 100,000 bytes reads as 0 MB.
  const auto megabytes = static_cast<long long>(roundHalfUp(static_cast<double>(budget) / 1'000'000));
  return "Joined export exceeds the " + std::to_string(megabytes) + " MB output limit.";
}

JoinOutput::JoinOutput(const std::string& format, const OutputGeometry& canvas, int fps,
                       std::optional<std::int64_t> bitrate, bool withAudio)
    : format_(format), muxer_(std::make_unique<OutputMuxer>(containerOf(format).muxer)) {
  // For the other formats video_ stays null, which finish() later takes to mean that no picture
  // may be found in the file.
  if (format == "mp4" || format == "webm") {
    VideoEncoderSettings encoding;
    encoding.format = format;
    encoding.width = canvas.width;
    encoding.height = canvas.height;
    encoding.timeBase = kTimeBase;
    encoding.frameRate = AVRational{fps, 1};
    if (bitrate) encoding.bitrate = static_cast<double>(*bitrate);
    encoding.globalHeader = muxer_->wantsGlobalHeaders();
    encoding.primaries = AVCOL_PRI_BT709;
    encoding.transfer = AVCOL_TRC_BT709;
    encoding.matrix = kJoinCanvasMatrix;
    // The callback reads videoStream_ when a packet arrives, not when it is created, so the stream
    // can be added afterwards from the opened encoder's context.
    video_ = openJoinedVideoEncoder(encoding,
                                    [this](AVPacket& packet) { muxer_->write(videoStream_, packet, kTimeBase); });
    videoStream_ = muxer_->addStream(video_->context());
  }
  if (withAudio) {
    // Audio packets are stamped in samples, hence the time base of one tick per sample.
    audio_ = AudioEncoder::open(format, kJoinSampleRate, kJoinChannels, kAudioBitrate, muxer_->wantsGlobalHeaders(),
                                [this](AVPacket& packet) {
                                  muxer_->write(audioStream_, packet, AVRational{1, kJoinSampleRate});
                                });
    if (!audio_) {
      throw Failure(std::string("This device cannot encode ") + containerOf(format).audioCodec + " audio for this output.");
    }
    audioStream_ = muxer_->addStream(audio_->context());
  }
}

void JoinOutput::start(double seconds) {
  muxer_->expect(seconds);
  muxer_->start(nullptr);
}

void JoinOutput::addFrame(AVFrame& frame, double at, double duration) {
  // Both ends are rounded from absolute times instead of adding up rounded durations, so errors
  // don't accumulate. At 7 fps the first four frames last 12857, 12857, 12857 and 12858 ticks.
  const std::int64_t pts = std::llround(at * kTimeBase.den);
  const std::int64_t end = std::llround((at + duration) * kTimeBase.den);
  // A sliver of a frame too short for the clock shows nothing.
  if (end <= pts || pts < lastEnd_) return;
  video_->encode(frame, pts, end - pts);
  // The next frame may start at this tick or later; an earlier one is dropped, which keeps
  // timestamps rising. The initial -1 lets a frame at 0 through.
  lastEnd_ = end;
}

ConversionResult JoinOutput::finish(std::int64_t budget, double length, const CancelToken& signal) {
  // Encoders may still hold packets, and draining them writes to the muxer, so both must finish
  // before it does.
  if (video_) video_->finish();
  if (audio_) audio_->finish();
  auto bytes = std::make_shared<Bytes>(muxer_->finish());
  if (signal.cancelled()) throw Cancelled("Cancelled");
  // A file of exactly `budget` bytes passes; an empty one is reported with the same size-limit
  // sentence.
  if (bytes->empty() || static_cast<std::int64_t>(bytes->size()) > budget) {
    throw Failure(joinSizeLimitText(budget));
  }
  constexpr const char* kCheckText = "Joined output failed the track or duration check.";
  try {
    const MediaInspection inspection = inspectMedia(*bytes);
    const DecodeCheck decoded = verifyOutputDecodes(*bytes);
    // The comparison works both ways: a missing track fails, and so does one that wasn't asked
    // for.
    if (decoded.audioDecoded != (audio_ != nullptr) || decoded.videoDecoded != (video_ != nullptr) ||
        std::abs(inspection.duration - length) > kDurationTolerance) {
      throw Failure(kCheckText);
    }
  } catch (const Failure&) {
    throw Failure(kCheckText);
  }
  ConversionResult result;
  // The size has to be read before the pointer is moved into the result below.
  result.bytes = static_cast<std::int64_t>(bytes->size());
  result.mimeType = containerOf(format_).mimeType;
  result.blob = std::move(bytes);
  return result;
}

}  // namespace corvelo
