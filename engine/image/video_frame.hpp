#pragma once
// One frame of a video file, upright, at its display size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "engine/bytes.hpp"
#include "engine/image/canvas.hpp"

namespace corvelo {

// A picture's size in pixels, upright.
struct FrameSize {
  int width = 0;
  int height = 0;
  bool operator==(const FrameSize&) const = default;
};

// The frame showing at `seconds` on the source timeline (the last frame
// whose presentation time is at or before it), taken no earlier than the
// track's first timestamp and no later than `duration` − 0.02 s. Fails with
// "No video frame in this file." without a video track and "No frame at this
// time." when no frame can be decoded there. Opens the file for this one frame.
//
// With `size`, the frame comes at that size instead when that takes no
// enlarging of the decoded picture in either direction and the track turns
// by whole quarter turns, if at all: the decoded picture is converted and
// shrunk to it in one pass. Otherwise it comes at its display size.
Canvas renderVideoFrame(std::span<const std::uint8_t> file, double seconds, double duration,
                        std::optional<FrameSize> size = std::nullopt);

// The same frame, from a reader kept open for the file between calls: a
// series of calls with the same or later times costs one forward decode.
// Readers are kept for a few files at most and are dropped once their file
// is released; calls from several threads each get a reader of their own.
Canvas renderVideoFrame(const SharedBytes& file, double seconds, double duration,
                        std::optional<FrameSize> size = std::nullopt);

// A frame for a glance rather than an exact time: the key frame at or
// before `seconds` when it shows no earlier than `earliest` (one picture to
// decode), else the frame at `seconds`. From a kept reader, as above.
Canvas renderVideoKeyFrameNear(const SharedBytes& file, double seconds, double earliest, double duration,
                               std::optional<FrameSize> size = std::nullopt);

// How many readers are kept open between calls, after dropping those whose
// file was released.
std::size_t openVideoReaderCount();

// Closes the kept readers whose file was released since they were parked;
// otherwise they stay open, with their decoders, until the next draw.
void closeReadersOfReleasedFiles();

// Turns decoded frames into canvases, keeping what it set up for the last
// few sizes. One thread at a time.
class VideoFrameConverter {
 public:
  VideoFrameConverter();
  ~VideoFrameConverter();
  VideoFrameConverter(const VideoFrameConverter&) = delete;
  VideoFrameConverter& operator=(const VideoFrameConverter&) = delete;

 private:
  friend class DecodedVideoFrame;
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// A frame as it came out of the decoder, not yet converted: a series of
// frames can be decoded on one thread and converted on another.
class DecodedVideoFrame {
 public:
  struct Parts;
  explicit DecodedVideoFrame(std::shared_ptr<const Parts> parts);

  // What renderVideoFrame gives for the same frame and `size`.
  Canvas picture(std::optional<FrameSize> size, VideoFrameConverter& converter) const;

 private:
  std::shared_ptr<const Parts> parts_;
};

// The frame renderVideoFrame would give at `seconds`, decoded only, from a
// kept reader as above.
DecodedVideoFrame decodeVideoFrame(const SharedBytes& file, double seconds, double duration);

}  // namespace corvelo
