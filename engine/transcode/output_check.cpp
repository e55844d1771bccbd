/*
 * Reads a produced file back and throws a Failure when it falls short of the job. One check
 * decodes until each primary track has given a frame, another compares inspected tracks with the
 * values the job requests, and the last compares durations. They share no state, so each can be
 * called by itself.
 */
#include "engine/transcode/output_check.hpp"

#include <charconv>
#include <cmath>

#include "engine/failure.hpp"
#include "engine/media/ffmpeg_handles.hpp"
#include "engine/media/memory_io.hpp"

namespace corvelo {
namespace {

constexpr double kDurationTolerance = 0.15;

// Whether the decoder gives a frame for what it has been sent so far.
bool receivesFrame(AVCodecContext* decoder, AVFrame* frame) {
  // A negative result covers a decoder that needs more input as well as a real error, so false
  // only means no frame yet.
  const int result = avcodec_receive_frame(decoder, frame);
  if (result >= 0) {
    av_frame_unref(frame);
    return true;
  }
  return false;
}

}  // namespace

DecodeCheck verifyOutputDecodes(std::span<const std::uint8_t> bytes) {
  MemoryInput input(bytes, nullptr);
  AVFormatContext* format = input.get();
  avformat_find_stream_info(format, nullptr);
  const int videoIndex = primaryStream(format, AVMEDIA_TYPE_VIDEO);
  const int audioIndex = primaryStream(format, AVMEDIA_TYPE_AUDIO);
  if (videoIndex < 0 && audioIndex < 0) throw Failure("Output has no media tracks.");

  CodecContextPtr video = videoIndex >= 0 ? openDecoder(*format->streams[videoIndex], DecoderThreads::single) : nullptr;
  CodecContextPtr audio = audioIndex >= 0 ? openDecoder(*format->streams[audioIndex], DecoderThreads::single) : nullptr;
  // Packets of the other streams are of no use here, so the demuxer is told to drop them.
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (static_cast<int>(i) != videoIndex && static_cast<int>(i) != audioIndex) {
      format->streams[i]->discard = AVDISCARD_ALL;
    }
  }
  DecodeCheck check;
  PacketPtr packet = makePacket();
  FramePtr frame = makeFrame();
  // A missing track counts as done, so a file with audio only stops at its first decoded audio
  // frame.
  auto done = [&] { return (!video || check.videoDecoded) && (!audio || check.audioDecoded); };
  // done() is asked first, so no further packet is read once both tracks have decoded.
  while (!done() && av_read_frame(format, packet.get()) >= 0) {
    if (packet->stream_index == videoIndex && video && !check.videoDecoded) {
      // A refused packet is not fatal: the loop goes on to later ones, and only a track that never
      // gives a frame fails below.
      if (avcodec_send_packet(video.get(), packet.get()) >= 0) check.videoDecoded = receivesFrame(video.get(), frame.get());
    } else if (packet->stream_index == audioIndex && audio && !check.audioDecoded) {
      if (avcodec_send_packet(audio.get(), packet.get()) >= 0) check.audioDecoded = receivesFrame(audio.get(), frame.get());
    }
    av_packet_unref(packet.get());
  }
  // Decoders that hold frames back give them up when drained.
  if (video && !check.videoDecoded && avcodec_send_packet(video.get(), nullptr) >= 0) {
    check.videoDecoded = receivesFrame(video.get(), frame.get());
  }
  if (audio && !check.audioDecoded && avcodec_send_packet(audio.get(), nullptr) >= 0) {
    check.audioDecoded = receivesFrame(audio.get(), frame.get());
  }
  if (videoIndex >= 0 && !check.videoDecoded) throw Failure("Output video could not be decoded.");
  if (audioIndex >= 0 && !check.audioDecoded) throw Failure("Output audio could not be decoded.");
  return check;
}

// Each property has its own pass over the tracks, so a wrong channel count in a later track is
// reported before a wrong sample rate in an earlier one. Properties the job leaves unset are not
// compared.
void checkOutputTracks(const MediaInspection& output, const TranscodeJob& job) {
  for (const TrackInfo& track : output.tracks) {
    if (track.type == "audio" && job.audioChannels && track.channels != static_cast<int>(*job.audioChannels)) {
      throw Failure("Output channel count does not match request.");
    }
  }
  for (const TrackInfo& track : output.tracks) {
    if (track.type == "audio" && job.audioSampleRate && track.sampleRate != static_cast<int>(*job.audioSampleRate)) {
      throw Failure("Output sample rate does not match request.");
    }
  }
  if (!isVideoOutput(job.format)) return;
  for (const TrackInfo& track : output.tracks) {
    if (track.type == "video" && job.width && track.width != static_cast<int>(*job.width)) {
      throw Failure("Output width does not match requested width.");
    }
  }
  for (const TrackInfo& track : output.tracks) {
    if (track.type == "video" && job.height && track.height != static_cast<int>(*job.height)) {
      throw Failure("Output height does not match requested height.");
    }
  }
}

void checkOutputDuration(double expected, double received) {
  // The difference counts in both directions: for an expected 10, a received 10.2 is 0.2 away and
  // fails, while 9.9 passes.
  if (std::abs(received - expected) > kDurationTolerance) {
    throw Failure("Duration mismatch: expected " + shortestDecimal(expected) + ", received " + shortestDecimal(received));
  }
}

std::string shortestDecimal(double value) {
  char text[64];
  // to_chars without a precision gives the shortest text that round-trips, and it writes no
  // terminating null, so the string is built from the end pointer.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace corvelo
