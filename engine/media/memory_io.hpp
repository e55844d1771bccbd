#pragma once
// Reading and writing containers entirely in memory: a demuxer over bytes
// that stay where they are, and a muxer into a growing, seekable buffer (so
// that an MP4 can move its index before the media data).
#include <cstdint>
#include <memory>
#include <span>

#include "engine/bytes.hpp"

struct AVFormatContext;
struct AVInputFormat;
struct AVOutputFormat;

namespace corvelo {

// An opened demuxer over bytes held by the caller (they must outlive it).
class MemoryInput {
 public:
  // Opens the bytes with the given demuxer, or lets FFmpeg guess when it is
  // null. Throws Failure("Input has an unsupported or unrecognizable format.")
  // when the demuxer refuses them.
  MemoryInput(std::span<const std::uint8_t> bytes, const AVInputFormat* demuxer);
  ~MemoryInput();
  MemoryInput(const MemoryInput&) = delete;
  MemoryInput& operator=(const MemoryInput&) = delete;

  AVFormatContext* get() const { return format_; }
  AVFormatContext* operator->() const { return format_; }

 private:
  struct Reader;
  std::unique_ptr<Reader> reader_;
  AVFormatContext* format_ = nullptr;
};

// A muxer writing into memory. Seeking and reading back are supported, which
// the MP4 muxer's "faststart" needs.
class MemoryOutput {
 public:
  // `muxer` is a short name ("mp4", "webm", "ogg", "wav", "ipod").
  explicit MemoryOutput(const char* muxer);
  ~MemoryOutput();
  MemoryOutput(const MemoryOutput&) = delete;
  MemoryOutput& operator=(const MemoryOutput&) = delete;

  AVFormatContext* get() const { return format_; }
  AVFormatContext* operator->() const { return format_; }
  // Makes room for a file of about `bytes` at once. A file that grows into
  // its room is never copied on the way, and never held twice while it is.
  void expect(std::size_t bytes);
  // The bytes written so far; call after av_write_trailer.
  Bytes take();

 private:
  struct Writer;
  std::unique_ptr<Writer> writer_;
  AVFormatContext* format_ = nullptr;
};

}  // namespace corvelo
