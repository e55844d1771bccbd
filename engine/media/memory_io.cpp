/*
 * Lets FFmpeg read a container from memory and write one into memory, through callbacks in place
 * of files. Each I/O context gets a small object with a position as its `opaque` pointer, and the
 * static read, write and seek functions work on that. The input side only views the caller's
 * bytes, whereas the output side owns a growing buffer. On output, the muxer may open further
 * readers over that same buffer, and `take` hands the bytes over at the end.
 */
#include "engine/media/memory_io.hpp"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

constexpr int kIoBufferSize = 64 * 1024;

// `avio_context_free` leaves the buffer alone, so it is freed first. It is taken from the context
// because FFmpeg may have replaced the one originally passed in.
struct AvioFree {
  void operator()(AVIOContext* io) const {
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

// Works out the target without moving anything. The force flag is only a hint and is masked off;
// an unknown `whence` gives −1, which the callers turn into an error.
std::int64_t seekTo(std::int64_t offset, int whence, std::int64_t position, std::int64_t size) {
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: return offset;
    case SEEK_CUR: return position + offset;
    case SEEK_END: return size + offset;
    default: return -1;
  }
}

}  // namespace

// FFmpeg keeps this object's address as `opaque`, so it lives on the heap and must not move while
// the context exists.
struct MemoryInput::Reader {
  // A view, not a copy: the caller's bytes must outlive the input.
  std::span<const std::uint8_t> bytes;
  std::int64_t position = 0;
  std::unique_ptr<AVIOContext, AvioFree> io;

  static int read(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<Reader*>(opaque);
    const auto left = static_cast<std::int64_t>(self->bytes.size()) - self->position;
    // Also covers a position past the end, which seeking allows.
    if (left <= 0) return AVERROR_EOF;
    const int count = static_cast<int>(std::min<std::int64_t>(left, size));
    std::memcpy(buffer, self->bytes.data() + self->position, static_cast<std::size_t>(count));
    self->position += count;
    return count;
  }
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<Reader*>(opaque);
    const auto size = static_cast<std::int64_t>(self->bytes.size());
    const std::int64_t target = seekTo(offset, whence, self->position, size);
    // A size query is answered without moving the position.
    if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE) return target;
    if (target < 0) return AVERROR(EINVAL);
    self->position = target;
    return target;
  }
};

MemoryInput::MemoryInput(std::span<const std::uint8_t> bytes, const AVInputFormat* demuxer)
    : reader_(std::make_unique<Reader>()) {
  reader_->bytes = bytes;
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) throw std::bad_alloc();
  reader_->io.reset(avio_alloc_context(buffer, kIoBufferSize, 0, reader_.get(), &Reader::read,
                                       nullptr, &Reader::seek));
  // The buffer passes to the context only on success; until then it has to be freed by hand.
  if (!reader_->io) {
    av_free(buffer);
    throw std::bad_alloc();
  }
  format_ = avformat_alloc_context();
  if (!format_) throw std::bad_alloc();
  // The I/O must be in place before opening, which already reads from it to probe the format. The
  // flag tells FFmpeg that it does not own this I/O.
  format_->pb = reader_->io.get();
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  // On failure avformat_open_input frees the context itself.
  if (avformat_open_input(&format_, nullptr, demuxer, nullptr) < 0) {
    // Cleared because the context is already gone.
    format_ = nullptr;
    throw Failure("Input has an unsupported or unrecognizable format.");
  }
}

MemoryInput::~MemoryInput() {
  // Runs before the members are destroyed, so the demuxer closes while its I/O still exists.
  if (format_) avformat_close_input(&format_);
}

// A position in the output bytes. The muxer writes through one; when an MP4
// moves its index to the front it reads the same bytes back through others.
struct OutputCursor {
  // Points to the container rather than to its data, which can move when a write makes it grow.
  Bytes* bytes;
  std::int64_t position = 0;

  static int read(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<OutputCursor*>(opaque);
    const auto left = static_cast<std::int64_t>(self->bytes->size()) - self->position;
    if (left <= 0) return AVERROR_EOF;
    const int count = static_cast<int>(std::min<std::int64_t>(left, size));
    std::memcpy(buffer, self->bytes->data() + self->position, static_cast<std::size_t>(count));
    self->position += count;
    return count;
  }
  static int write(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<OutputCursor*>(opaque);
    const auto end = static_cast<std::size_t>(self->position) + static_cast<std::size_t>(size);
    // Grows only past the end: with 12 bytes held, writing 4 at position 10 replaces two and
    // extends to 14. Writing over earlier bytes, as when a muxer fills in a header later, leaves
    // the size alone.
    if (end > self->bytes->size()) self->bytes->resize(end);
    std::memcpy(self->bytes->data() + self->position, buffer, static_cast<std::size_t>(size));
    self->position += size;
    return size;
  }
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<OutputCursor*>(opaque);
    const auto size = static_cast<std::int64_t>(self->bytes->size());
    const std::int64_t target = seekTo(offset, whence, self->position, size);
    if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE) return target;
    if (target < 0) return AVERROR(EINVAL);
    self->position = target;
    return target;
  }
};

namespace {

// The I/O context owns its cursor through `opaque`.
void freeCursorIo(AVIOContext* io) {
  if (!io) return;
  // Takes the cursor back into an owner, which deletes it once the context has been freed.
  std::unique_ptr<OutputCursor> cursor(static_cast<OutputCursor*>(io->opaque));
  av_freep(&io->buffer);
  avio_context_free(&io);
}

AVIOContext* openCursor(Bytes& bytes, bool writable) {
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) throw std::bad_alloc();
  auto cursor = std::make_unique<OutputCursor>(OutputCursor{&bytes});
  // A read-only context gets no write callback. Seeking is offered in both cases.
  AVIOContext* io = avio_alloc_context(buffer, kIoBufferSize, writable ? 1 : 0, cursor.get(),
                                       &OutputCursor::read,
                                       writable ? &OutputCursor::write : nullptr,
                                       &OutputCursor::seek);
  if (!io) {
    av_free(buffer);
    throw std::bad_alloc();
  }
  // From here on the context owns the cursor, and `freeCursorIo` must be used to free both.
  cursor.release();
  return io;
}

// The muxer asks for the output "by name" to read it back; hand it a reader
// over the bytes written so far.
int openReader(AVFormatContext* format, AVIOContext** io, const char*, int flags, AVDictionary**) {
  // Only reading back is supported; the one writable context is made by the constructor.
  if ((flags & AVIO_FLAG_WRITE) != 0) return AVERROR(EPERM);
  *io = openCursor(*static_cast<Bytes*>(format->opaque), false);
  return 0;
}

// The counterpart of `openReader`: frees that reader's cursor and buffer but leaves the output
// bytes untouched.
int closeReader(AVFormatContext*, AVIOContext* io) {
  freeCursorIo(io);
  return 0;
}

}  // namespace

// Kept on the heap so that the address of `bytes`, held by the cursors and the format context,
// stays the same.
struct MemoryOutput::Writer {
  Bytes bytes;
  AVIOContext* io = nullptr;
  ~Writer() { freeCursorIo(io); }
};

MemoryOutput::MemoryOutput(const char* muxer) : writer_(std::make_unique<Writer>()) {
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, muxer, nullptr) < 0 || !format) {
    throw Failure("The output container could not be prepared.");
  }
  format_ = format;
  // The MP4 family checks the name's extension when it picks its brand.
  format_->url = av_strdup(std::strcmp(muxer, "ipod") == 0 ? "output.m4a" : "output");
  writer_->io = openCursor(writer_->bytes, true);
  format_->pb = writer_->io;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  // This is how `openReader` finds the bytes: it receives only the format context.
  format_->opaque = &writer_->bytes;
  format_->io_open = &openReader;
  format_->io_close2 = &closeReader;
}

MemoryOutput::~MemoryOutput() {
  // Frees the muxer alone; `pb` is not touched by this call and is freed with the writer.
  if (format_) avformat_free_context(format_);
}

// Only reserves room to spare repeated growth; the output may turn out smaller or larger.
void MemoryOutput::expect(std::size_t bytes) { writer_->bytes.reserve(bytes); }

Bytes MemoryOutput::take() {
  // The last bytes may still sit in the I/O buffer of up to 64 KiB and would be missing without
  // the flush. Call this after the muxer has finished, since the bytes are moved out.
  avio_flush(writer_->io);
  return std::move(writer_->bytes);
}

}  // namespace corvelo
