/*
 * Converts a source held in memory into an output file in memory. Both transcodeMedia overloads
 * check the job, inspect the source and hand over to transcode, which probes the container, builds
 * at most one picture and one sound track, runs them packet by packet into a shared muxer and then
 * reads the result back. Each track has a reader of its own, while the muxer, the origin and the
 * kept range are common to both. Streams are added before the muxer starts, and tracks that could
 * not be built are judged before the first packet is processed.
 */
#include "engine/transcode/transcoder.hpp"

extern "C" {
#include <libavutil/display.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/color/hdr_signal.hpp"
#include "engine/failure.hpp"
#include "engine/media/memory_io.hpp"
#include "engine/probe/container_format.hpp"
#include "engine/probe/display_size.hpp"
#include "engine/transcode/audio_track.hpp"
#include "engine/transcode/output_check.hpp"
#include "engine/transcode/source_rotation.hpp"
#include "engine/transcode/video_track.hpp"

namespace corvelo {
namespace {

// How far the end of a trim may lie past the end of the source.
constexpr double kEndSlack = 0.05;
// Audio decoding starts this far before the trim start, so that the decoder
// has settled by the first kept sample.
constexpr double kAudioPreroll = 0.25;

struct OutputKind {
  const char* muxer;
  const char* mimeType;
};

OutputKind outputKindOf(const std::string& format) {
  if (format == "mp4") return {"mp4", "video/mp4"};
  if (format == "webm") return {"webm", "video/webm"};
  if (format == "m4a") return {"ipod", "audio/mp4"};
  if (format == "ogg") return {"ogg", "audio/ogg"};
  if (format == "wav") return {"wav", "audio/wav"};
  throw Failure("Unsupported output format.");
}

// The next even size, at least 2: 853 becomes 854, and 0 becomes 2.
int evenUp(int value) { return std::max(2, value + (value & 1)); }

std::string joined(const std::vector<std::string>& reasons) {
  std::string text;
  for (const std::string& reason : reasons) text += (text.empty() ? "" : ", ") + reason;
  return text;
}

struct LeftOut {
  int streamIndex;
  std::string reason;
  // True when the job itself leaves the track out, by muting or by an audio-only format. A single
  // entry with false makes the conversion fail.
  bool asked;
};

// Reports progress when it has moved.
class ProgressReporter {
 public:
  ProgressReporter(const ProgressCallback& callback, double span) : callback_(callback), span_(span) {}
  void report(double fraction) {
    // NaN and infinity count as 0 before the clamp, so the callback gets a value from 0 to 1.
    fraction = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
    if (!callback_ || fraction == last_) return;
    last_ = fraction;
    callback_(fraction);
  }
  void reached(double seconds) { report(span_ > 0 ? seconds / span_ : 0); }

 private:
  // Held by reference, so the callback has to outlive the reporter.
  const ProgressCallback& callback_;
  double span_;
  // Lies outside the reported range, so that the first report of 0 gets through.
  double last_ = -1;
};

// `inspection` is the source's: its tracks and length.
TranscodeResult transcode(std::span<const std::uint8_t> source, const MediaInspection& inspection,
                          const TranscodeJob& job, const TranscodeCallbacks& callbacks,
                          std::chrono::steady_clock::time_point begun) {
  // Comes first so that an unknown format is refused before the source is probed.
  const OutputKind kind = outputKindOf(job.format);
  const bool videoOutput = isVideoOutput(job.format);
  const CancelToken& cancel = callbacks.cancel;
  const auto videoTracks = std::count_if(inspection.tracks.begin(), inspection.tracks.end(),
                                         [](const TrackInfo& track) { return track.type == "video"; });
  // Whatever is not a video track counts as audio here.
  const auto audioTracks = static_cast<long>(inspection.tracks.size()) - videoTracks;
  if (videoTracks > 1 || audioTracks > 1) {
    throw Failure("Multiple video or audio tracks are outside this prototype’s scope.");
  }
  if (videoOutput && videoTracks == 0) throw Failure("Video export requires a video track.");
  if (!videoOutput && audioTracks == 0) throw Failure("Audio export requires an audio track.");
  const double sourceLength = inspection.duration;
  // With a source of 10 s, an end of 10.04 passes and is cut back to 10 below, while 10.06 is
  // refused. A start at or past the source's end would keep nothing.
  if (job.start >= sourceLength || (job.end && *job.end > sourceLength + kEndSlack)) {
    throw Failure("Trim range exceeds source duration.");
  }

  // Nothing is kept past the source's end: an end a little beyond it would
  // otherwise keep the padding of the last audio block.
  const double keptEnd = std::min(job.end.value_or(sourceLength), sourceLength);

  const auto container = recognizeContainer(source);
  const AVInputFormat* demuxer = container ? av_find_input_format(demuxerName(*container)) : nullptr;
  // Stays open until the muxer starts, because the stream parameters and the metadata are taken
  // from it. The packets themselves come from the tracks' own readers, which get the same demuxer
  // so that the stream indices found here fit them.
  MemoryInput probe(source, demuxer);
  avformat_find_stream_info(probe.get(), nullptr);
  const int videoIndex = primaryStream(probe.get(), AVMEDIA_TYPE_VIDEO);
  const int audioIndex = primaryStream(probe.get(), AVMEDIA_TYPE_AUDIO);
  // The source timeline starts with the earliest track when that is later
  // than 0 on the container's clock, as the inspection measures it.
  const double origin = probe->start_time != AV_NOPTS_VALUE && probe->start_time > 0
                            ? static_cast<double>(probe->start_time) / AV_TIME_BASE
                            : 0.0;

  // Declared before the tracks that are handed it, so it is destroyed after them.
  OutputMuxer muxer(kind.muxer);
  std::vector<LeftOut> leftOut;
  std::unique_ptr<VideoTrack> video;
  std::unique_ptr<AudioTrack> audio;

  // The picture track.
  if (videoIndex >= 0) {
    AVStream& stream = *probe->streams[videoIndex];
    CodecContextPtr decoder;
    if (!videoOutput) {
      leftOut.push_back({videoIndex, "discarded_by_user", true});
    } else if (stream.codecpar->codec_id == AV_CODEC_ID_NONE) {
      // The reasons are tried in order, so a decoder is opened only for a wanted track with a
      // known codec.
      leftOut.push_back({videoIndex, "unknown_source_codec", false});
    } else if (!(decoder = openDecoder(stream))) {
      leftOut.push_back({videoIndex, "undecodable_source_codec", false});
    } else {
      // The job's turn is brought into 0 to 359 before it is added: -90 becomes 270, and with a
      // source turn of 90 the sum of 360 ends as 0.
      const int turn = (sourceRotation(stream) + ((job.rotate % 360) + 360) % 360) % 360;
      DisplaySize shown = displaySizeOf(probe.get(), &stream);
      // Only the job's own turn swaps the sides here, and a half turn leaves them as they are.
      if (job.rotate % 180 != 0) std::swap(shown.width, shown.height);
      const int width = job.width ? static_cast<int>(*job.width) : evenUp(shown.width);
      const int height = job.height ? static_cast<int>(*job.height) : evenUp(shown.height);
      const bool resized = width != shown.width || height != shown.height;
      // MP4 keeps a turn as rotation metadata when the picture is not
      // redrawn anyway; WebM has no such metadata.
      const bool turnPixels = turn != 0 && (job.format == "webm" || resized);
      const int metadataTurn = turn != 0 && !turnPixels ? turn : 0;
      // Width and height describe the picture as shown. When metadata does a quarter turn, the
      // frames are encoded lying on their side: 1080 × 1920 shown is encoded as 1920 × 1080.
      const bool sideways = metadataTurn == 90 || metadataTurn == 270;
      const int encodedWidth = sideways ? height : width;
      const int encodedHeight = sideways ? width : height;

      VideoEncoderSettings settings;
      settings.format = job.format;
      settings.width = encodedWidth;
      settings.height = encodedHeight;
      settings.timeBase = stream.time_base;
      // An average rate without a positive numerator is unknown, so the stream's base rate stands
      // in for it.
      settings.frameRate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
      settings.bitrate = job.videoBitrate;
      settings.globalHeader = muxer.wantsGlobalHeaders();
      const ColourTags tags = outputColourTags(stream);
      settings.primaries = tags.primaries;
      settings.transfer = tags.transfer;
      settings.matrix = tags.matrix;
      auto reader = std::make_unique<TrackReader>(source, demuxer, videoIndex, origin);
      const double tick = av_q2d(stream.time_base);
      TrimWindow window;
      // The window is in stream ticks on the container's clock, so the origin is added: origin 10
      // s and start 2 s at 1/90000 give 1080000.
      window.start = std::llround((origin + job.start) / tick);
      window.end = std::llround((origin + keptEnd) / tick);
      // Takes seconds on the source timeline; seekBefore adds the origin itself.
      reader->seekBefore(job.start);
      // When the drawer turns the pixels, metadataTurn is 0 and the encoded size equals the shown
      // size, which is what the drawer expects.
      auto drawer = std::make_unique<PictureDrawer>(encodedWidth, encodedHeight, job.fit.value_or("contain"),
                                                    turnPixels ? turn : 0);
      video = std::make_unique<VideoTrack>(std::move(reader), std::move(decoder), window, std::move(drawer),
                                           turnPixels, muxer, settings);
      // Tested before addStream, so a track without an encoder leaves no stream behind in the
      // muxer.
      if (!video->ready()) {
        video.reset();
        leftOut.push_back({videoIndex, "no_encodable_target_codec", false});
      } else {
        AVStream* output = muxer.addStream(video->encoder());
        if (metadataTurn != 0) {
          // The display matrix is 3 × 3, hence nine 32-bit values.
          auto* matrix = reinterpret_cast<std::int32_t*>(
              av_stream_new_side_data(output, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
          if (!matrix) throw std::bad_alloc();
          // Unlike av_display_rotation_get, the setter takes a clockwise angle.
          av_display_rotation_set(matrix, metadataTurn);
        }
        video->attach(output);
      }
    }
  }

  // The sound track.
  AVStream* audioOutput = nullptr;
  if (audioIndex >= 0) {
    AVStream& stream = *probe->streams[audioIndex];
    CodecContextPtr decoder;
    if (videoOutput && job.mute) {
      leftOut.push_back({audioIndex, "discarded_by_user", true});
    } else if (stream.codecpar->codec_id == AV_CODEC_ID_NONE) {
      leftOut.push_back({audioIndex, "unknown_source_codec", false});
    } else if (!(decoder = openDecoder(stream))) {
      leftOut.push_back({audioIndex, "undecodable_source_codec", false});
    } else {
      const int rate = job.audioSampleRate ? static_cast<int>(*job.audioSampleRate) : stream.codecpar->sample_rate;
      const int channels =
          job.audioChannels ? static_cast<int>(*job.audioChannels) : stream.codecpar->ch_layout.nb_channels;
      // Captures audioOutput by reference because the encoder is opened before its stream exists.
      // The pointer is set by addStream further down, and no packet may be written before that.
      // Packet times count samples, so the time base is one over the sample rate.
      auto write = [&muxer, &audioOutput](AVPacket& packet) {
        muxer.write(audioOutput, packet, audioOutput->codecpar->sample_rate > 0
                                             ? AVRational{1, audioOutput->codecpar->sample_rate}
                                             : AVRational{1, 48000});
      };
      auto encoder = AudioEncoder::open(job.format, rate, channels, job.audioBitrate, muxer.wantsGlobalHeaders(), write);
      // A codec that refuses the layout or rate gets stereo at 48000 Hz.
      if (!encoder) encoder = AudioEncoder::open(job.format, 48000, 2, job.audioBitrate, muxer.wantsGlobalHeaders(), write);
      if (!encoder) {
        leftOut.push_back({audioIndex, "no_encodable_target_codec", false});
      } else {
        auto reader = std::make_unique<TrackReader>(source, demuxer, audioIndex, origin);
        // A start of 2 s seeks to 1.75 s, and a start of 0.1 s is held at 0, where seekBefore does
        // nothing. The window below still begins at job.start and, unlike the picture's, is in
        // seconds without the origin.
        reader->seekBefore(std::max(0.0, job.start - kAudioPreroll));
        audio = std::make_unique<AudioTrack>(std::move(reader), std::move(decoder), AudioWindow{job.start, keptEnd},
                                             std::move(encoder), job.format == "wav", muxer);
        audioOutput = muxer.addStream(audio->encoder());
        audio->attach(audioOutput);
      }
    }
  }

  // Runs before the left-out tracks are judged. A cancellation raised inside it is noticed by
  // throwIfCancelled below, but a track that cannot be exported is reported first.
  if (callbacks.onConversion) callbacks.onConversion(cancel);
  // Puts the reasons in the order of the source's streams; the blocks above add the picture before
  // the sound whatever their indices.
  std::sort(leftOut.begin(), leftOut.end(), [](const LeftOut& a, const LeftOut& b) { return a.streamIndex < b.streamIndex; });
  if (std::any_of(leftOut.begin(), leftOut.end(), [](const LeftOut& track) { return !track.asked; })) {
    std::vector<std::string> reasons;
    for (const LeftOut& track : leftOut) reasons.push_back(track.reason);
    throw Failure("Cannot export all requested tracks: " + joined(reasons));
  }
  throwIfCancelled(cancel);

  // Run: the track that is furthest behind goes next, so no track gets more
  // than a packet ahead of the other.
  const double kept = keptEnd - job.start;
  // The span is above 0: the start lies before the source's end, and checkTranscodeJob has made
  // sure that the end lies after the start.
  ProgressReporter progress(callbacks.onProgress, kept);
  progress.report(0);
  std::vector<TrackPipeline*> tracks;
  if (video) tracks.push_back(video.get());
  if (audio) tracks.push_back(audio.get());
  muxer.expect(kept);
  muxer.start(probe->metadata);
  while (true) {
    TrackPipeline* next = nullptr;
    for (TrackPipeline* track : tracks) {
      // Finished tracks drop out, so the other one runs on alone to its end. With the picture at
      // 1.2 s and the sound at 0.9 s the sound goes next; on a tie the picture does, as it comes
      // first in the list.
      if (!track->finished() && (!next || track->position() < next->position())) next = track;
    }
    if (!next) break;
    throwIfCancelled(cancel);
    next->step(cancel);
    // Progress follows the slowest track: with 4 s and 3 s written of 10 s kept, it is 0.3.
    // Infinity is the neutral start for the minimum.
    double reached = std::numeric_limits<double>::infinity();
    for (const TrackPipeline* track : tracks) reached = std::min(reached, muxer.reached(track->outputStream()));
    progress.reached(reached);
  }
  // Catches a cancellation raised during the last step, before the file is completed.
  throwIfCancelled(cancel);
  auto bytes = std::make_shared<Bytes>(muxer.finish());
  // Sent once the file is complete; the read-back below still follows.
  progress.report(1);
  if (bytes->empty()) throw Failure("No output produced.");

  // Read back.
  TranscodeResult result;
  result.mimeType = kind.mimeType;
  TranscodeReport& report = result.report;
  report.job = job;
  report.sourceDuration = sourceLength;
  report.expectedDuration = kept;
  // The output goes through the same inspection as the source, so the checks below compare what
  // the file really holds with the job and the kept length.
  report.output = inspectMedia(*bytes);
  report.decoded = verifyOutputDecodes(*bytes);
  checkOutputTracks(report.output, job);
  checkOutputDuration(kept, report.output.duration);
  // The size is read before the pointer is moved into the result, which leaves it null.
  report.bytes = static_cast<std::int64_t>(bytes->size());
  report.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun).count();
  result.bytes = std::move(bytes);
  return result;
}

}  // namespace

TranscodeResult transcodeMedia(std::span<const std::uint8_t> source, const TranscodeJob& job,
                               const TranscodeCallbacks& callbacks) {
  // Checked before the inspection, so a broken job costs no probing; transcode relies on the rules
  // having passed.
  checkTranscodeJob(job);
  // Taken before the source is inspected, so elapsedMs covers the inspection, the conversion and
  // the read-back.
  const auto begun = std::chrono::steady_clock::now();
  return transcode(source, inspectMedia(source), job, callbacks, begun);
}

TranscodeResult transcodeMedia(const SharedBytes& source, const TranscodeJob& job,
                               const TranscodeCallbacks& callbacks) {
  checkTranscodeJob(job);
  const auto begun = std::chrono::steady_clock::now();
  // A null source is treated as an empty one instead of being dereferenced.
  const std::span<const std::uint8_t> bytes = source ? std::span<const std::uint8_t>(*source) : std::span<const std::uint8_t>();
  return transcode(bytes, inspectMedia(source), job, callbacks, begun);
}

}  // namespace corvelo
