#pragma once
// The decoded audio of a file held in memory: its first audio track, block
// by block, in the decoder's own sample format, rate and layout.
#include <cstdint>
#include <optional>
#include <span>

#include "engine/media/ffmpeg_handles.hpp"
#include "engine/media/memory_io.hpp"

namespace corvelo {

// The failure of a source whose audio cannot be decoded.
inline constexpr const char* kAudioDecodeFailed = "Unable to decode audio data";

class AudioBlocks {
 public:
  // Opens the container and the track's decoder; fails with
  // kAudioDecodeFailed when either cannot be opened. The bytes must outlive
  // the reader.
  explicit AudioBlocks(std::span<const std::uint8_t> bytes);
  AudioBlocks(const AudioBlocks&) = delete;
  AudioBlocks& operator=(const AudioBlocks&) = delete;

  // The next decoded block, valid until the next call; null after the last.
  // Damaged packets are skipped; a decoder that breaks down fails with
  // kAudioDecodeFailed.
  const AVFrame* next();
  // Where the block next() gave last starts, in seconds on the file's own
  // timeline (from its first timestamp); a block without a timestamp
  // follows the one before.
  double blockStart() const { return blockStart_; }
  // Goes back or ahead to the last point at or before `seconds` the
  // container can seek to; decoding starts afresh there. Nothing changes
  // when the container cannot seek.
  void seek(double seconds);

 private:
  bool feed();

  MemoryInput input_;
  int stream_ = -1;
  CodecContextPtr decoder_;
  PacketPtr packet_;
  FramePtr frame_;
  bool drained_ = false;  // the decoder has been told that no packets follow
  double timeBase_ = 0;
  double origin_ = 0;      // the file's first timestamp, seconds
  double blockStart_ = 0;
  double blockEnd_ = 0;
};

}  // namespace corvelo
