/*
 * Copies the sample index of an MP4 into a list of packets and a list of key frame times, then
 * answers questions about stretches of the source from those lists alone. Both lookups are binary
 * searches, so they depend on the sorting done when the index is built.
 */
#include "engine/estimate/source_video_index.hpp"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/media/ffmpeg_handles.hpp"
#include "engine/media/memory_io.hpp"

namespace corvelo {

SourceVideoIndex sourceVideoIndex(const MediaFile& file) {
  if (!file.bytes) return {};
  SourceVideoIndex index;
  try {
    MemoryInput input(file.view(), nullptr);
    if (std::strstr(input->iformat->name, "mp4") == nullptr) return {};
    const int number = primaryStream(input.get(), AVMEDIA_TYPE_VIDEO);
    if (number < 0) return {};
    AVStream* stream = input->streams[number];
    const double tick = av_q2d(stream->time_base);
    // The file's start time is in AV_TIME_BASE units and the entries are in stream ticks, so both
    // are turned into seconds before subtracting. An absent or negative start shifts nothing.
    const double origin = input->start_time != AV_NOPTS_VALUE && input->start_time > 0
                              ? static_cast<double>(input->start_time) / AV_TIME_BASE
                              : 0.0;
    const int count = avformat_index_get_entries_count(stream);
    index.packets.reserve(static_cast<std::size_t>(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
      const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
      if (!entry) continue;
      const bool key = (entry->flags & AVINDEX_KEYFRAME) != 0;
      const double time = static_cast<double>(entry->timestamp) * tick - origin;
      index.packets.push_back({time, entry->size, key});
      if (key) index.keyFrames.push_back(time);
    }
  } catch (const std::exception&) {
    // Entries gathered before the exception are dropped, so the caller gets an empty index and not
    // half of one.
    return {};
  }
  std::sort(index.keyFrames.begin(), index.keyFrames.end());
  std::sort(index.packets.begin(), index.packets.end(),
            [](const SourcePacket& a, const SourcePacket& b) { return a.time < b.time; });
  return index;
}

double sectionStartNear(const std::vector<double>& keyFrames, double start, double earliest, double reach) {
  constexpr double kInside = 0.01;
  // Searching from slightly before `start` passes over a key frame less than 0.01 s ahead of it,
  // as the result would land after `start`. With key frames at 0 and 4.2, a start of 5 and a reach
  // of 1, the result is 4.21.
  const auto after = std::upper_bound(keyFrames.begin(), keyFrames.end(), start - kInside);
  if (after == keyFrames.begin()) return start;
  const double key = *std::prev(after);
  if (key < earliest || start - key > reach) return start;
  return std::min(start, key + kInside);
}

double sourceComplexity(const SourceVideoIndex& index, double start, double end) {
  const auto from = std::lower_bound(index.packets.begin(), index.packets.end(), start,
                                     [](const SourcePacket& packet, double time) { return packet.time < time; });
  double other = 0, all = 0;
  int otherCount = 0, allCount = 0;
  // A frame exactly at `end` is left to the next stretch, so adjoining stretches count no frame
  // twice.
  for (auto packet = from; packet != index.packets.end() && packet->time < end; ++packet) {
    all += packet->bytes;
    ++allCount;
    if (packet->key) continue;
    other += packet->bytes;
    ++otherCount;
  }
  // A key frame of 9,000 bytes with others of 300 and 500 gives 400; the key frame alone gives
  // 9,000.
  if (otherCount > 0) return other / otherCount;
  return allCount > 0 ? all / allCount : 0;
}

}  // namespace corvelo
