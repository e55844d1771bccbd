/*
 * Finds out in stages whether a movie's spatial track can be hidden: by its name or media type, by
 * the container its bytes show, by the tracks FFmpeg lists with a trial decode of the stereo one,
 * and last by the alternate groups in the raw track headers. The track ids FFmpeg reports are the
 * link between the last two stages. A stage that is not satisfied ends with the original file, and
 * the bytes are copied only once all have passed.
 */
#include "engine/probe/stereo_track.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "engine/failure.hpp"
#include "engine/media/ffmpeg_handles.hpp"
#include "engine/media/memory_io.hpp"
#include "engine/probe/container_format.hpp"
#include "engine/probe/decode_trial.hpp"
#include "engine/probe/track_headers.hpp"

namespace corvelo {
namespace {

bool endsWithIgnoringCase(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  // Only the characters of the text are lowered, so the ending must be passed in lower case.
  return std::equal(ending.begin(), ending.end(), text.end() - static_cast<std::ptrdiff_t>(ending.size()),
                    [](char wanted, char given) { return std::tolower(static_cast<unsigned char>(given)) == wanted; });
}

bool mayBePhoneRecording(const MediaFile& file) {
  for (const std::string_view ending : {".mov", ".mp4", ".m4v"}) {
    if (endsWithIgnoringCase(file.name, ending)) return true;
  }
  return file.mimeType == "video/quicktime" || file.mimeType == "video/mp4" || file.mimeType == "video/x-m4v";
}

struct AlternativeAudio {
  std::uint32_t spatialTrackId = 0;
  std::uint32_t stereoTrackId = 0;
};

// Feeds the stereo track's packets to the trial until it settles or reading ends, whether at the
// end of the file or on an error. The other streams stay discarded on this format afterwards, so
// the survey of tracks must be finished first.
bool stereoTrackDecodes(AVFormatContext* format, AVStream* stereo) {
  for (unsigned index = 0; index < format->nb_streams; ++index) {
    if (format->streams[index] != stereo) format->streams[index]->discard = AVDISCARD_ALL;
  }
  DecodeTrial trial(*stereo->codecpar);
  PacketPtr packet = makePacket();
  while (!trial.settled() && av_read_frame(format, packet.get()) >= 0) {
    if (packet->stream_index == stereo->index) trial.offer(*packet);
    // Each read puts a new reference into the same packet, so it is released every time, also for
    // packets that were not offered.
    av_packet_unref(packet.get());
  }
  return trial.finish();
}

// One video track and two audio tracks, a spatial one and a decodable
// stereo AAC one.
std::optional<AlternativeAudio> findAlternativeAudio(std::span<const std::uint8_t> bytes) {
  MemoryInput input(bytes, av_find_input_format("mov"));
  AVFormatContext* format = input.get();
  int videoTracks = 0;
  AVStream* spatial = nullptr;
  AVStream* stereo = nullptr;
  int audioTracks = 0;
  for (unsigned index = 0; index < format->nb_streams; ++index) {
    AVStream* stream = format->streams[index];
    const AVCodecParameters& parameters = *stream->codecpar;
    // Cover art appears as a video stream; counting it would make a recording with artwork look
    // like two video tracks.
    if (parameters.codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      ++videoTracks;
    } else if (parameters.codec_type == AVMEDIA_TYPE_AUDIO) {
      ++audioTracks;
      if (parameters.codec_tag == MKTAG('a', 'p', 'a', 'c')) spatial = stream;
      if (parameters.codec_tag == MKTAG('m', 'p', '4', 'a')) stereo = stream;
    }
  }
  if (videoTracks != 1 || audioTracks != 2 || !spatial || !stereo) return std::nullopt;
  if (stereo->codecpar->codec_id != AV_CODEC_ID_AAC || stereo->codecpar->ch_layout.nb_channels != 2) {
    return std::nullopt;
  }
  if (!stereoTrackDecodes(format, stereo)) return std::nullopt;
  // The MOV demuxer uses the track id from the file as the stream id, which is what
  // findTrackHeaders looks for.
  return AlternativeAudio{static_cast<std::uint32_t>(spatial->id), static_cast<std::uint32_t>(stereo->id)};
}

}  // namespace

std::optional<Bytes> hideSpatialTrack(std::span<const std::uint8_t> bytes, std::uint32_t spatialTrackId,
                                      std::uint32_t stereoTrackId) {
  const std::array<std::uint32_t, 2> wanted = {spatialTrackId, stereoTrackId};
  const auto headers = findTrackHeaders(bytes, wanted);
  if (!headers) return std::nullopt;
  auto byId = [&](std::uint32_t id) {
    return std::find_if(headers->begin(), headers->end(), [&](const TrackHeader& header) { return header.trackId == id; });
  };
  const auto spatial = byId(spatialTrackId);
  const auto stereo = byId(stereoTrackId);
  if (spatial == headers->end() || stereo == headers->end()) return std::nullopt;
  // Group 0 means no group, so two zeros do not make the tracks alternatives.
  if (spatial->alternateGroup == 0 || spatial->alternateGroup != stereo->alternateGroup) return std::nullopt;

  Bytes rewritten(bytes.begin(), bytes.end());
  constexpr std::string_view kFree = "free";
  // The type follows the four-byte size. With the size kept, readers skip the whole box, and the
  // media data stays where the stored offsets point.
  std::copy(kFree.begin(), kFree.end(), rewritten.begin() + static_cast<std::ptrdiff_t>(spatial->trakStart + 4));
  // Sets the lowest flag bit and keeps the others: flags of 2 become 3.
  rewritten[stereo->flagsOffset] |= 1;  // track enabled
  return rewritten;
}

MediaFile preferStereoTrack(const MediaFile& file) {
  if (!mayBePhoneRecording(file)) return file;
  const auto bytes = file.view();
  const auto container = recognizeContainer(bytes);
  if (container != ContainerFormat::Mp4 && container != ContainerFormat::QuickTime) return file;
  std::optional<AlternativeAudio> audio;
  // A Failure here only means that there is no rewrite; the caller goes on with the original file.
  try {
    audio = findAlternativeAudio(bytes);
  } catch (const Failure&) {
    return file;
  }
  if (!audio) return file;
  auto rewritten = hideSpatialTrack(bytes, audio->spatialTrackId, audio->stereoTrackId);
  if (!rewritten) return file;
  MediaFile result = file;
  result.bytes = std::make_shared<const Bytes>(std::move(*rewritten));
  if (result.mimeType.empty()) result.mimeType = containerMimeType(*container);
  return result;
}

}  // namespace corvelo
