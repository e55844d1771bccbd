/*
 * Renders a selection with layers into one file held in memory. Layers, track counts, length and
 * format are checked first; then the encoders are opened and their streams added to the muxer
 * before it starts. A video format runs a loop that takes a source picture, paints the layers on
 * it, feeds the sound up to the end of that frame and encodes it, while an audio format sends its
 * whole mix in one go. Sound is mixed on a second thread, one stretch ahead of the encoder. The
 * finished bytes are inspected and decoded before they are returned.
 */
#include "engine/layers/layered_export.hpp"

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>

#include "engine/failure.hpp"
#include "engine/layers/layer_audio_mix.hpp"
#include "engine/layers/layer_checks.hpp"
#include "engine/layers/layered_video_frames.hpp"
#include "engine/layers/overlay_painter.hpp"
#include "engine/media/memory_io.hpp"
#include "engine/probe/container_format.hpp"
#include "engine/probe/media_inspection.hpp"
#include "engine/settings/bitrate_targets.hpp"
#include "engine/settings/output_geometry.hpp"
#include "engine/transcode/audio_encoder.hpp"
#include "engine/transcode/output_check.hpp"
#include "engine/transcode/output_muxer.hpp"
#include "engine/transcode/video_encoder.hpp"

namespace corvelo {
namespace {

// Seconds the measured length may differ from the selection either way: a 6 s selection passes
// from 5.85 to 6.15.
constexpr double kDurationTolerance = 0.15;
// Video timestamps count in thousandths of a frame, so a last frame that
// is cut short keeps its exact length.
constexpr AVRational kVideoTimeBase{1, 30000};

// How an output format is written: ffmpeg's muxer name, the MIME type of the result, and whether
// pictures are encoded at all.
struct Container {
  const char* muxer;
  const char* mimeType;
  bool video;
};

// "ipod" is ffmpeg's name for its M4A flavour of MP4. MP3 and the image formats end in the default
// case.
Container containerOf(OutputFormat format) {
  switch (format) {
    case OutputFormat::mp4: return {"mp4", "video/mp4", true};
    case OutputFormat::webm: return {"webm", "video/webm", true};
    case OutputFormat::m4a: return {"ipod", "audio/mp4", false};
    case OutputFormat::ogg: return {"ogg", "audio/ogg", false};
    case OutputFormat::wav: return {"wav", "audio/wav", false};
    default: throw Failure("Unsupported layered container.");
  }
}

void throwIfCancelled(const CancelToken& signal) {
  if (signal.cancelled()) throw Cancelled("Cancelled");
}

// The container's own track list is enough to count tracks; cover art does
// not count as video.
void checkSourceTracks(const MediaFile& file) {
  // With no bytes there is nothing to count, so the item passes.
  if (!file.bytes || file.bytes->empty()) return;
  const auto container = recognizeContainer(file.view());
  MemoryInput input(file.view(), container ? av_find_input_format(demuxerName(*container)) : nullptr);
  // Some containers announce no tracks when opened and reveal them only as packets are read, so
  // the slower scan runs just for those.
  if (input->nb_streams == 0) avformat_find_stream_info(input.get(), nullptr);
  int video = 0, audio = 0;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVStream& stream = *input->streams[i];
    if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ++audio;
    if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC)) ++video;
  }
  if (video > 1 || audio > 1) throw Failure("Layered export supports one source video and one source audio track.");
}

// Mixes the sound a stretch at a time, the next stretch on a thread of its
// own while the encoder takes this one, and hands the encoder what it asks
// for, so the muxer can interleave the sound with the video as it goes.
class MixFeed {
 public:
  // Mixing starts at construction, so the mixer, encoder and token must already be usable, and
  // must outlive this object because only references are kept.
  MixFeed(LayerMixer& mixer, AudioEncoder& encoder, const CancelToken& signal)
      : mixer_(mixer), encoder_(encoder), signal_(signal) {
    next_ = mixAhead(0);
  }
  // The running task holds `this`, so the object must stay where it was made.
  MixFeed(const MixFeed&) = delete;
  MixFeed& operator=(const MixFeed&) = delete;
  // A stretch still being mixed when the export fails is waited for, as
  // it uses the mixer.
  ~MixFeed() {
    if (next_.valid()) next_.wait();
  }

  // Hands over frames until ceil(seconds × rate) have been written, capped at the mix's length; a
  // target already reached writes nothing. With a long mix at 48000 Hz, until(0.5) aims at 24000:
  // the first pass writes a full stretch of 16384, the second 7616 of the next, and used_ stays at
  // 7616 for the following call.
  void until(double seconds) {
    const auto target =
        std::min(mixer_.frames(), static_cast<std::size_t>(std::max(0.0, std::ceil(seconds * mixer_.rate()))));
    while (written_ < target) {
      // Also true on the first call, when ready_ is still empty and both sides are 0.
      if (used_ == size()) {
        if (!next_.valid()) return;
        // get() rethrows here whatever the mixing thread threw, and leaves next_ invalid, which is
        // how later calls know the mix has ended.
        ready_ = next_.get();
        used_ = 0;
        if (size() == 0) return;  // the mix has ended
        // written_ has not moved yet, so it is still the start of the stretch just taken: after
        // the first one the next begins at 0 + 16384.
        next_ = mixAhead(written_ + size());
      }
      // The smaller of what is still asked for and what is left of this stretch, so one write
      // never crosses into the next stretch.
      const std::size_t count = std::min(target - written_, size() - used_);
      at_.clear();
      for (const auto& plane : ready_) at_.push_back(plane.data() + used_);
      encoder_.write(at_.data(), static_cast<int>(count));
      used_ += count, written_ += count;
    }
  }

 private:
  using Planes = std::vector<std::vector<float>>;
  // Frames per stretch, about 0.34 s at 48000 Hz.
  static constexpr std::size_t kStretch = 16384;

  std::size_t size() const { return ready_.empty() ? 0 : ready_.front().size(); }
  // std::launch::async forces a thread; the default policy could put the work off until get(). A
  // new task starts only after the last one's result was taken, so the mixer is never used by two
  // at once.
  std::future<Planes> mixAhead(std::size_t from) {
    return std::async(std::launch::async, [this, from] {
      Planes planes;
      mixer_.mix(from, kStretch, planes, signal_);
      return planes;
    });
  }

  LayerMixer& mixer_;
  AudioEncoder& encoder_;
  const CancelToken& signal_;
  Planes ready_;                // the stretch being handed over
  std::vector<const float*> at_;  // where each of its planes goes on from, reused
  std::future<Planes> next_;    // the one after it
  // Both count frames: used_ within ready_, written_ from the start of the mix.
  std::size_t used_ = 0, written_ = 0;
};

// The tracks must match exactly, so an unexpected track fails just as a missing one does.
void checkOutput(const Bytes& bytes, bool videoMade, bool audioMade, double L) {
  const MediaInspection output = inspectMedia(bytes);
  bool video = false, audio = false;
  // The conditional picks which flag to set; a track that is not "video" counts as audio.
  for (const TrackInfo& track : output.tracks) (track.type == "video" ? video : audio) = true;
  if (video != videoMade || audio != audioMade) throw Failure("Layered output is missing a requested track.");
  if (std::abs(output.duration - L) > kDurationTolerance) {
    throw Failure("Layered output duration does not match the selected range.");
  }
  verifyOutputDecodes(bytes);
}

}  // namespace

// Declaration order matters here: locals are destroyed in reverse, so the feed waits for its
// thread before the mixer and encoder go, and the muxer outlasts the encoders whose callbacks
// write to it.
ConversionResult renderLayeredExport(const ConversionSource& item, const OutputSettings& settings, double videoBitrate,
                                     const ProgressCallback& onProgress, const CancelToken& signal) {
  const std::vector<Layer> layers = readLayers(settings.layers.value_or(std::vector<nlohmann::json>()));
  // Counts the records as given, disabled layers included.
  if (settings.layers && settings.layers->size() > kMaxLayers) throw Failure("Use at most 12 layers.");
  validateLayers(layers);
  checkSourceTracks(item.file);
  const double L = settings.end - settings.start;
  // Written as !(L > 0) so that a NaN length is refused along with zero and negative ones.
  if (!(L > 0) || L > kLayeredLongest) throw Failure("Layered exports currently support selections up to 60 seconds.");
  // MP3 is left out because containerOf refuses it below.
  const bool audioOnlyFormat = isAudioFormat(settings.format) && settings.format != OutputFormat::mp3;
  const bool visualLayer = std::any_of(layers.begin(), layers.end(), [](const Layer& l) { return l.enabled && l.visual(); });
  if (audioOnlyFormat && visualLayer) throw Failure("Visual layers require a video or image output.");
  const Container container = containerOf(settings.format);
  const std::string format(formatKey(settings.format));
  const auto report = [&](double fraction) {
    if (onProgress) onProgress(fraction);
  };

  OutputMuxer muxer(container.muxer);
  std::optional<OverlayPainter> overlays;
  std::optional<LayeredVideoFrames> pictures;
  std::unique_ptr<VideoEncoder> video;
  // The stream is made from the opened encoder's context, so the packet callback captures this
  // variable by reference and reads it only when a packet arrives.
  AVStream* videoStream = nullptr;
  if (container.video) {
    const OutputGeometry geometry = outputGeometry(item.facts, settings);
    // 4:2:0 video stores one colour sample for each 2 × 2 block of pixels.
    if (geometry.width % 2 != 0 || geometry.height % 2 != 0) throw Failure("Video dimensions must be even numbers.");
    overlays.emplace(layers, item.layerFiles.get());
    pictures.emplace(item.file.view(), settings.start, geometry.width, geometry.height, geometry.fit);
    VideoEncoderSettings encoding;
    encoding.format = format;
    encoding.width = geometry.width;
    encoding.height = geometry.height;
    encoding.timeBase = kVideoTimeBase;
    encoding.frameRate = AVRational{static_cast<int>(kLayeredFrameRate), 1};
    // Zero or less leaves the bitrate unset.
    encoding.bitrate = videoBitrate > 0 ? std::optional<double>(videoBitrate) : std::nullopt;
    encoding.globalHeader = muxer.wantsGlobalHeaders();
    // The tags come from the source, so the pictures have to be opened before the encoder.
    encoding.primaries = pictures->primaries();
    encoding.transfer = pictures->transfer();
    encoding.matrix = pictures->matrix();
    video = VideoEncoder::open(encoding, [&](AVPacket& packet) { muxer.write(videoStream, packet, kVideoTimeBase); });
    if (!video) throw Failure("This machine cannot encode video of this size and bitrate.");
    videoStream = muxer.addStream(video->context());
  }

  const bool audioLayer = std::any_of(layers.begin(), layers.end(),
                                      [](const Layer& l) { return l.enabled && l.kind == LayerKind::audio; });
  // A muted item still gets a sound track when an enabled audio layer needs one.
  const bool withAudio = (item.facts.audio && !settings.mute) || audioLayer;
  std::unique_ptr<AudioEncoder> audio;
  AVStream* audioStream = nullptr;
  std::optional<LayerMixer> mixer;
  if (withAudio) {
    const int rate = layerMixRate(item.facts, settings);
    const int channels = layerMixChannels(item.facts, settings);
    // Packet times count samples, hence the 1/rate time base.
    audio = AudioEncoder::open(format, rate, channels, audioBitrateFor(item.facts, settings), muxer.wantsGlobalHeaders(),
                               [&muxer, &audioStream, rate](AVPacket& packet) { muxer.write(audioStream, packet, AVRational{1, rate}); });
    if (!audio) throw Failure("This machine cannot encode audio at this rate and channel count.");
    audioStream = muxer.addStream(audio->context());
    throwIfCancelled(signal);
    mixer.emplace(item, settings, layers, kLayeredLongest);
  }
  throwIfCancelled(signal);
  // Both streams have to be added by now, as the container's header describes them.
  muxer.expect(L);
  muxer.start(nullptr);
  std::optional<MixFeed> feed;
  if (audio) feed.emplace(*mixer, *audio, signal);

  if (video) {
    // The 1e-9 absorbs rounding: 1.1 − 1.0 comes out slightly above 0.1, and × 30 slightly above
    // 3, which ceil would turn into a fourth frame.
    const auto count = static_cast<long>(std::ceil(L * kLayeredFrameRate - 1e-9));
    // 30000 / 30 = 1000 units from one frame to the next.
    const std::int64_t tick = kVideoTimeBase.den / static_cast<std::int64_t>(kLayeredFrameRate);
    for (long i = 0; i < count; ++i) {
      throwIfCancelled(signal);
      const double tau = static_cast<double>(i) / kLayeredFrameRate;
      // Pictures and layers are both looked up by source time, so a layer's window is not shifted
      // by the trim start.
      AVFrame& frame = pictures->frameAt(settings.start + tau, signal);
      overlays->draw(frame, settings.start + tau, pictures->matrix());
      // The last frame lasts only to the end of the selection. For L = 1.05 there are 32 frames,
      // and the last shows for 1.05 − 31/30 s, or 500 units.
      const double shown = std::min(1 / kLayeredFrameRate, L - tau);
      const std::int64_t duration = std::max<std::int64_t>(1, std::llround(shown * kVideoTimeBase.den));
      if (feed) feed->until(tau + 1 / kLayeredFrameRate);
      video->encode(frame, i * tick, duration);
      report(tau / L);
    }
    video->finish();
  }
  // Sends what the loop left over, or the whole mix when there is no video.
  if (feed) feed->until(L);
  if (audio) audio->finish();
  throwIfCancelled(signal);
  auto bytes = std::make_shared<Bytes>(muxer.finish());
  if (bytes->empty()) throw Failure("No layered output generated.");
  // Reported before the output is checked, so a caller can see 1 and still get a Failure.
  report(1);
  checkOutput(*bytes, video != nullptr, audio != nullptr, L);
  ConversionResult result;
  // The size has to be read before the pointer is moved into the result.
  result.bytes = static_cast<std::int64_t>(bytes->size());
  result.mimeType = container.mimeType;
  result.blob = std::move(bytes);
  return result;
}

}  // namespace corvelo
