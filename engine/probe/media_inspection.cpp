#include "engine/probe/media_inspection.hpp"

#include <algorithm>
#include <limits>
#include <memory>

#include "engine/failure.hpp"
#include "engine/media/ffmpeg_handles.hpp"
#include "engine/media/memory_io.hpp"
#include "engine/probe/codec_names.hpp"
#include "engine/probe/container_format.hpp"
#include "engine/probe/decode_trial.hpp"
#include "engine/probe/display_size.hpp"
#include "engine/probe/packet_statistics.hpp"

namespace corvelo {
namespace {

constexpr const char* kUnsupportedFormat = "Input has an unsupported or unrecognizable format.";

struct Track {
  AVStream* stream = nullptr;
  TrackInfo info;
  PacketStatistics statistics;
  std::unique_ptr<DecodeTrial> trial;
};

bool isMediaTrack(const AVStream& stream) {
  const AVMediaType type = stream.codecpar->codec_type;
  // Cover pictures of audio files are shown as one-packet video streams;
  // they are no track of their own.
  if (type == AVMEDIA_TYPE_VIDEO) return !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC);
  return type == AVMEDIA_TYPE_AUDIO;
}

TrackInfo describeTrack(AVFormatContext* format, AVStream* stream) {
  const AVCodecParameters& parameters = *stream->codecpar;
  TrackInfo info;
  info.codec = codecNameOf(parameters.codec_id);
  if (parameters.codec_type == AVMEDIA_TYPE_VIDEO) {
    info.type = "video";
    const DisplaySize size = displaySizeOf(format, stream);
    info.width = size.width;
    info.height = size.height;
  } else {
    info.type = "audio";
    info.sampleRate = parameters.sample_rate;
    info.channels = parameters.ch_layout.nb_channels;
  }
  return info;
}

std::optional<double> secondsOf(std::int64_t timestamp, AVRational timeBase) {
  if (timestamp == AV_NOPTS_VALUE) return std::nullopt;
  return static_cast<double>(timestamp) * av_q2d(timeBase);
}

// Reads every packet once, feeding the statistics and the decode trials.
// False when reading stopped on an error before the end of the file.
bool readPackets(AVFormatContext* format, std::vector<Track>& tracks, const std::vector<int>& trackOfStream) {
  PacketPtr packet = makePacket();
  for (;;) {
    const int result = av_read_frame(format, packet.get());
    if (result == AVERROR_EOF) return true;
    if (result < 0) return false;
    const auto index = static_cast<std::size_t>(packet->stream_index);
    if (index < trackOfStream.size() && trackOfStream[index] >= 0) {
      Track& track = tracks[static_cast<std::size_t>(trackOfStream[index])];
      const AVRational timeBase = track.stream->time_base;
      const std::int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      track.statistics.add(packet->size, secondsOf(time, timeBase),
                           static_cast<double>(packet->duration) * av_q2d(timeBase));
      track.trial->offer(*packet);
    }
    av_packet_unref(packet.get());
  }
}

// The end of the latest track as its packets put it. Times are measured from
// the start of the earliest track when every track starts late, as in
// transport streams whose clock starts at an arbitrary value.
double durationFromPackets(const std::vector<Track>& tracks) {
  std::optional<double> origin;
  std::optional<double> end;
  for (const Track& track : tracks) {
    if (const auto first = track.statistics.firstStart()) origin = origin ? std::min(*origin, *first) : *first;
    if (const auto last = track.statistics.lastEnd()) end = end ? std::max(*end, *last) : *last;
  }
  if (!end) return 0;
  return *end - std::max(0.0, origin.value_or(0.0));
}

// The same from the container's own figures, when the packets could not be read.
double durationFromHeaders(AVFormatContext* format, const std::vector<Track>& tracks) {
  const double formatStart =
      format->start_time != AV_NOPTS_VALUE ? static_cast<double>(format->start_time) / AV_TIME_BASE : 0.0;
  double end = 0;
  for (const Track& track : tracks) {
    const AVStream& stream = *track.stream;
    const auto length = secondsOf(stream.duration, stream.time_base);
    if (!length) continue;
    end = std::max(end, secondsOf(stream.start_time, stream.time_base).value_or(0.0) + *length);
  }
  if (end > 0) return end - std::max(0.0, formatStart);
  if (format->duration != AV_NOPTS_VALUE) return static_cast<double>(format->duration) / AV_TIME_BASE;
  return 0;
}

}  // namespace

MediaInspection inspectMedia(std::span<const std::uint8_t> bytes) {
  const auto container = recognizeContainer(bytes);
  // A playlist names segments elsewhere; a file on its own cannot be opened.
  if (!container || *container == ContainerFormat::Hls) throw Failure(kUnsupportedFormat);
  const AVInputFormat* demuxer = av_find_input_format(demuxerName(*container));
  if (!demuxer) throw Failure(kUnsupportedFormat);

  MemoryInput input(bytes, demuxer);
  AVFormatContext* format = input.get();
  // Fills in what headers leave open (ADTS and MP3 channel counts, transport
  // stream tracks); a refusal here still leaves what the headers gave.
  avformat_find_stream_info(format, nullptr);

  std::vector<Track> tracks;
  std::vector<int> trackOfStream(format->nb_streams, -1);
  for (unsigned index = 0; index < format->nb_streams; ++index) {
    AVStream* stream = format->streams[index];
    if (!isMediaTrack(*stream)) {
      stream->discard = AVDISCARD_ALL;
      continue;
    }
    trackOfStream[index] = static_cast<int>(tracks.size());
    Track track;
    track.stream = stream;
    track.info = describeTrack(format, stream);
    track.trial = std::make_unique<DecodeTrial>(*stream->codecpar);
    tracks.push_back(std::move(track));
  }

  const bool counted = readPackets(format, tracks, trackOfStream);

  MediaInspection inspection;
  inspection.inputFormat = inputFormatName(*container);
  inspection.duration = counted ? durationFromPackets(tracks) : durationFromHeaders(format, tracks);
  for (Track& track : tracks) {
    track.info.decodable = track.trial->finish();
    if (counted) {
      track.info.bitrate = track.statistics.bitrate();
      if (track.info.type == "video") track.info.frameRate = track.statistics.packetRate();
    }
    inspection.tracks.push_back(std::move(track.info));
  }
  return inspection;
}

}  // namespace corvelo
