#include "engine/estimate/section_parts.hpp"

#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/media/ffmpeg_handles.hpp"
#include "engine/media/memory_io.hpp"

namespace corvelo {

SectionParts sectionPartsOf(std::span<const std::uint8_t> file) {
  MemoryInput input(file, nullptr);
  SectionParts parts;
  double packets = 0;
  std::vector<int> others;
  PacketPtr packet = makePacket();
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    const AVMediaType type = input->streams[packet->stream_index]->codecpar->codec_type;
    const double bytes = packet->size;
    packets += bytes;
    if (type == AVMEDIA_TYPE_VIDEO && (packet->flags & AV_PKT_FLAG_KEY)) {
      parts.keyFrames += bytes;
      ++parts.keyFrameCount;
    } else if (type == AVMEDIA_TYPE_VIDEO) {
      parts.otherFrames += bytes;
      ++parts.otherFrameCount;
      others.push_back(packet->size);
    } else if (type == AVMEDIA_TYPE_AUDIO) {
      parts.audio += bytes;
    }
    av_packet_unref(packet.get());
  }
  if (!others.empty()) {
    std::nth_element(others.begin(), others.begin() + others.size() / 2, others.end());
    parts.otherFrameMedian = others[others.size() / 2];
  }
  parts.container = std::max(0.0, static_cast<double>(file.size()) - packets);
  return parts;
}

}  // namespace corvelo
