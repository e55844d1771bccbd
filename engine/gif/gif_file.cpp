/*
 * Walks a GIF's blocks in one forward pass and notes where things lie, copying no colour or image
 * bytes. Reader holds the single position in the file; its checked reads throw once the data runs
 * out, while skipDataBlocks reports a cut instead. parseGifFile takes the signature, the screen
 * and the global table in file order, then loops over blocks until the trailer or the end. A
 * graphic control block is kept as a PendingControl until the next image consumes it.
 */
#include "engine/gif/gif_file.hpp"

#include <cstring>

#include "engine/failure.hpp"
#include "engine/gif/gif_limits.hpp"

namespace corvelo {
namespace {

[[noreturn]] void damaged() { throw Failure("This GIF file is damaged."); }

[[noreturn]] void tooLarge() { throw Failure("GIF inputs support up to 4 megapixels and 600 frames."); }

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool atEnd() const { return pos_ >= bytes_.size(); }
  std::size_t position() const { return pos_; }
  std::size_t size() const { return bytes_.size(); }

  void need(std::size_t count) const {
    // pos_ never passes the end, so this subtraction cannot wrap, whereas pos_ + count could for a
    // huge count.
    if (count > bytes_.size() - pos_) damaged();
  }
  std::uint8_t byte() {
    need(1);
    return bytes_[pos_++];
  }
  int u16() {
    need(2);
    // Low byte first: 0x2C then 0x01 gives 44 + 256 = 300.
    const int value = bytes_[pos_] | bytes_[pos_ + 1] << 8;
    pos_ += 2;
    return value;
  }
  void skip(std::size_t count) {
    need(count);
    pos_ += count;
  }

  GifColourTable table(std::uint8_t packed) {
    GifColourTable table;
    if (!(packed & 0x80)) return table;
    // The low three bits give 2 to 256 entries: 7 means 2 << 7 = 256 entries, or 768 bytes. The
    // skip below throws if they are not all there, so a table that is present lies wholly inside
    // the file.
    table.size = 2 << (packed & 7);
    table.offset = pos_;
    skip(static_cast<std::size_t>(table.size) * 3);
    return table;
  }

  // Sub-blocks up to and including the zero-length terminator.
  void skipSubBlocks() {
    for (std::uint8_t length = byte(); length != 0; length = byte()) skip(length);
  }

  // The same for image data, where a file cut short keeps what it has.
  // Answers false when the file ended inside the blocks.
  bool skipDataBlocks() {
    // Checks bounds by hand because byte() and skip() would throw. On a cut the position lands on
    // the end of the file, which parseGifFile then stores as dataEnd.
    while (pos_ < bytes_.size()) {
      const std::uint8_t length = bytes_[pos_++];
      if (length == 0) return true;
      if (length > bytes_.size() - pos_) {
        pos_ = bytes_.size();
        return false;
      }
      pos_ += length;
    }
    return false;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// The defaults are what an image gets when no graphic control block precedes it.
struct PendingControl {
  int delay = 0;
  int disposal = 0;
  int transparentIndex = -1;
};

PendingControl readGraphicControl(Reader& reader) {
  if (reader.byte() != 4) damaged();
  const std::uint8_t packed = reader.byte();
  PendingControl control;
  control.delay = reader.u16();
  const int transparent = reader.byte();
  // A packed byte of 0x09 gives disposal 2 and, from its lowest bit, a transparent index that
  // counts; without that bit the index is read but dropped.
  control.disposal = packed >> 2 & 7;
  if (packed & 1) control.transparentIndex = transparent;
  reader.skipSubBlocks();
  return control;
}

}  // namespace

GifFile parseGifFile(std::span<const std::uint8_t> bytes) {
  // The length test comes first so that memcmp cannot read past a shorter input.
  if (bytes.size() < 6 || (std::memcmp(bytes.data(), "GIF87a", 6) != 0 && std::memcmp(bytes.data(), "GIF89a", 6) != 0)) {
    throw Failure("This file is not a GIF image.");
  }
  Reader reader(bytes);
  reader.skip(6);
  GifFile file;
  file.width = reader.u16();
  file.height = reader.u16();
  const std::uint8_t packed = reader.byte();
  file.backgroundIndex = reader.byte();
  reader.skip(1);  // pixel aspect ratio
  // The product needs 64 bits: two sides of 65,535 make 4,294,836,225, too much for a 32-bit int.
  if (file.width < 1 || file.height < 1 ||
      static_cast<std::int64_t>(file.width) * file.height > GifSourceLimits::pixels) {
    tooLarge();
  }
  file.globalTable = reader.table(packed);

  PendingControl control;
  while (!reader.atEnd()) {
    const std::uint8_t introducer = reader.byte();
    if (introducer == 0x3B) break;
    if (introducer == 0x21) {
      const std::uint8_t label = reader.byte();
      if (label == 0xF9) {
        // A second control block before the same image replaces the first.
        control = readGraphicControl(reader);
      } else if (label == 0xFF || label == 0xFE || label == 0x01) {
        // Application (the loop count is not used), comment, plain text.
        reader.skipSubBlocks();
      } else {
        damaged();
      }
      continue;
    }
    if (introducer != 0x2C) damaged();
    // Tested before the image is read: the 600th is accepted and the 601st throws.
    if (file.frames.size() >= static_cast<std::size_t>(GifSourceLimits::frames)) tooLarge();
    GifFrameRecord frame;
    frame.left = reader.u16();
    frame.top = reader.u16();
    frame.width = reader.u16();
    frame.height = reader.u16();
    const std::uint8_t imagePacked = reader.byte();
    frame.interlaced = imagePacked & 0x40;
    frame.localTable = reader.table(imagePacked);
    frame.minCodeSize = reader.byte();
    if (frame.minCodeSize < 1 || frame.minCodeSize > 8) damaged();
    frame.delay = control.delay;
    frame.disposal = control.disposal;
    frame.transparentIndex = control.transparentIndex;
    // A control block applies to one image only; without this reset its delay, disposal and
    // transparency would leak into later ones.
    control = PendingControl();
    frame.dataOffset = reader.position();
    const bool complete = reader.skipDataBlocks();
    frame.dataEnd = reader.position();
    file.frames.push_back(frame);
    if (!complete) break;
  }
  return file;
}

}  // namespace corvelo
