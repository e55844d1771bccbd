/*
 * Splits a finished file's bytes into picture, sound and one-off parts by reading its packets
 * without decoding them. Packet sizes are summed as they go by, and whatever the file holds beyond
 * that sum is taken as the container's cost. The sizes of frames that are not key frames are also
 * kept in reading order, because growth and median are worked out from them after the loop.
 */
#include "engine/estimate/section_parts.hpp"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/media/ffmpeg_handles.hpp"
#include "engine/media/memory_io.hpp"

namespace corvelo {
namespace {

// Measured on our own outputs: an MP4's sample tables grow by about 14 bytes
// a packet (size, composition offset, chunk offsets), a WebM's block
// headers, clusters and cues by about 8.
constexpr double kMp4BytesPerPacket = 14;
constexpr double kWebmBytesPerPacket = 8;
constexpr int kH264SeiType = 6;

// Bytes of the supplemental information units in a length-prefixed H.264
// packet, as MP4 stores it.
double h264SeiBytes(const AVPacket& packet) {
  double sei = 0;
  std::size_t at = 0;
  const auto size = static_cast<std::size_t>(packet.size);
  // Four length bytes and the unit's header byte must still fit, which also keeps the subtraction
  // below from wrapping.
  while (at + 5 <= size) {
    const std::uint8_t* unit = packet.data + at;
    const std::size_t length = (std::size_t{unit[0]} << 24) | (std::size_t{unit[1]} << 16) |
                               (std::size_t{unit[2]} << 8) | std::size_t{unit[3]};
    // An empty unit or one running past the packet ends the walk, keeping the bytes counted so
    // far.
    if (length == 0 || length > size - at - 4) break;
    if ((unit[4] & 0x1f) == kH264SeiType) sei += static_cast<double>(length + 4);
    at += 4 + length;
  }
  return sei;
}

}  // namespace

SectionParts sectionPartsOf(std::span<const std::uint8_t> file) {
  MemoryInput input(file, nullptr);
  SectionParts parts;
  parts.containerPerPacket = std::strstr(input->iformat->name, "mp4") ? kMp4BytesPerPacket : kWebmBytesPerPacket;
  double packets = 0;
  bool firstVideo = true;
  std::vector<int> others;
  PacketPtr packet = makePacket();
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    const AVCodecParameters& codec = *input->streams[packet->stream_index]->codecpar;
    const double bytes = packet->size;
    packets += bytes;
    ++parts.packets;
    if (codec.codec_type == AVMEDIA_TYPE_VIDEO) {
      // Taken from the first video packet only; such units in later packets stay in their frame's
      // bytes.
      const double once = firstVideo && codec.codec_id == AV_CODEC_ID_H264 ? h264SeiBytes(*packet) : 0;
      firstVideo = false;
      parts.once += once;
      if (packet->flags & AV_PKT_FLAG_KEY) {
        parts.keyFrames += bytes - once;
        ++parts.keyFrameCount;
      } else {
        parts.otherFrames += bytes - once;
        ++parts.otherFrameCount;
        others.push_back(packet->size);
      }
    } else if (codec.codec_type == AVMEDIA_TYPE_AUDIO) {
      parts.audio += bytes;
    }
    av_packet_unref(packet.get());
  }
  // From eight frames on, each quarter holds at least two. Eight sizes rising from 100, 100 to
  // 150, 150 give 300 / 200 = 1.5.
  if (others.size() >= 8) {
    const std::size_t quarter = others.size() / 4;
    double first = 0, last = 0;
    for (std::size_t i = 0; i < quarter; ++i) {
      first += others[i];
      last += others[others.size() - 1 - i];
    }
    if (first > 0) parts.growth = last / first;
  }
  // Copied before nth_element, which reorders `others` and would lose the reading order.
  parts.otherFrameSizes = others;
  if (!others.empty()) {
    std::nth_element(others.begin(), others.begin() + others.size() / 2, others.end());
    parts.otherFrameMedian = others[others.size() / 2];
  }
  const double container = std::max(0.0, static_cast<double>(file.size()) - packets);
  // An MP4 of 10,000 bytes with 50 packets totalling 9,000 leaves 1,000; 50 × 14 = 700 go to the
  // packets and 300 count once.
  parts.once += std::max(0.0, container - parts.containerPerPacket * parts.packets);
  return parts;
}

}  // namespace corvelo
