/*
 * Reads key frame times from a container's index without decoding any picture, and moves a wanted
 * start back to just after a nearby key frame. The second step searches by bisection, so it relies
 * on the ascending order that the first one establishes.
 */
#include "engine/estimate/key_frame_times.hpp"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/media/ffmpeg_handles.hpp"
#include "engine/media/memory_io.hpp"

namespace corvelo {

std::vector<double> keyFrameTimes(const MediaFile& file) {
  if (!file.bytes) return {};
  std::vector<double> times;
  try {
    MemoryInput input(file.view(), nullptr);
    // FFmpeg names this demuxer with a comma-separated list that includes mp4, hence a substring
    // search instead of an equality test.
    if (std::strstr(input->iformat->name, "mp4") == nullptr) return {};
    const int index = primaryStream(input.get(), AVMEDIA_TYPE_VIDEO);
    if (index < 0) return {};
    const AVStream* stream = input->streams[index];
    const double tick = av_q2d(stream->time_base);
    // The container's start time is in AV_TIME_BASE units, unlike the index entries, which use the
    // stream's time base. Both are turned into seconds before subtracting.
    const double origin = input->start_time != AV_NOPTS_VALUE && input->start_time > 0
                              ? static_cast<double>(input->start_time) / AV_TIME_BASE
                              : 0.0;
    const int count = avformat_index_get_entries_count(stream);
    for (int i = 0; i < count; ++i) {
      const AVIndexEntry* entry = avformat_index_get_entry(const_cast<AVStream*>(stream), i);
      if (entry && (entry->flags & AVINDEX_KEYFRAME)) times.push_back(static_cast<double>(entry->timestamp) * tick - origin);
    }
  } catch (const std::exception&) {
    return {};
  }
  std::sort(times.begin(), times.end());
  return times;
}

double sectionStartNear(const std::vector<double>& keyFrames, double start, double earliest, double reach) {
  constexpr double kInside = 0.01;
  // Finds the first key frame later than start minus 0.01, so the one before it is the latest
  // usable. With keys at 0, 2 and 4, a start of 3.5 and a reach of 2, key 2 is chosen and 2.01
  // returned.
  const auto after = std::upper_bound(keyFrames.begin(), keyFrames.end(), start - kInside);
  // Also covers an empty list, where stepping back would be undefined.
  if (after == keyFrames.begin()) return start;
  const double key = *std::prev(after);
  if (key < earliest || start - key > reach) return start;
  return std::min(start, key + kInside);
}

}  // namespace corvelo
