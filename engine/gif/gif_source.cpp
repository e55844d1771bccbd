#include "engine/gif/gif_source.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/failure.hpp"
#include "engine/gif/gif_limits.hpp"
#include "engine/gif/gif_lzw_decoder.hpp"
#include "engine/image/create_canvas.hpp"

namespace corvelo {
namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

[[noreturn]] void invalidFrames() { throw Failure("This GIF has invalid frames or is too large to decode here."); }

std::uint64_t nextSerial() {
  static std::atomic<std::uint64_t> serial{0};
  return ++serial;
}

// Which source and frame a canvas last received, kept with its surface as
// one number (source serial × 2^16 + frame + 1; frames are at most 600), so
// nothing is allocated for it and nothing needs freeing.
const cairo_user_data_key_t kCanvasMarkKey{};

std::uintptr_t markFor(std::uint64_t source, int frame) {
  return static_cast<std::uintptr_t>(source << 16 | static_cast<std::uint64_t>(frame + 1));
}

std::uintptr_t markOf(const Canvas& canvas) {
  return reinterpret_cast<std::uintptr_t>(cairo_surface_get_user_data(canvas.surface(), &kCanvasMarkKey));
}

void setMark(Canvas& canvas, std::uintptr_t mark) {
  cairo_surface_set_user_data(canvas.surface(), &kCanvasMarkKey, reinterpret_cast<void*>(mark), nullptr);
}

// The rows of an image in stored order, as rows of the image: interlaced
// images store every 8th row from 0, every 8th from 4, every 4th from 2,
// then every 2nd from 1.
std::vector<int> storedRowOrder(int height, bool interlaced) {
  std::vector<int> rows;
  rows.reserve(static_cast<std::size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  constexpr int kStart[] = {0, 4, 2, 1};
  constexpr int kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
  }
  return rows;
}

}  // namespace

GifSource::GifSource(const SharedBytes& bytes, bool exactTiming)
    : GifSource(bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>(), exactTiming) {
  bytes_ = bytes;
}

GifSource::GifSource(std::span<const std::uint8_t> view, bool exactTiming) : serial_(nextSerial()) {
  file_ = parseGifFile(view);
  if (file_.frames.empty()) throw Failure("GIF inputs support up to 4 megapixels and 600 frames.");

  std::int64_t area = 0;
  double end = 0;
  bool anyTransparent = false;
  frameEnds_.reserve(file_.frames.size());
  for (const GifFrameRecord& frame : file_.frames) {
    area += static_cast<std::int64_t>(frame.width) * frame.height;
    // A frame may reach past the logical screen: browsers and other
    // decoders show the part on the screen, and so do we (see visiblePart).
    if (frame.width < 1 || frame.height < 1 || area > GifSourceLimits::framePixels) invalidFrames();
    end += frame.delay < 2 && !exactTiming ? 0.1 : frame.delay / 100.0;
    frameEnds_.push_back(end);
    anyTransparent = anyTransparent || frame.transparentIndex >= 0;
  }

  const GifColourTable& global = file_.globalTable;
  if (!anyTransparent && global.present() && file_.backgroundIndex < global.size &&
      global.offset + static_cast<std::size_t>(global.size) * 3 <= view.size()) {
    const std::uint8_t* rgb = view.data() + global.offset + static_cast<std::size_t>(file_.backgroundIndex) * 3;
    background_ = Rgb{rgb[0], rgb[1], rgb[2]};
    clearWord_ = kOpaque | static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2];
  }
}

int GifSource::frameAt(double seconds) const {
  const auto after = std::upper_bound(frameEnds_.begin(), frameEnds_.end(), seconds);
  if (after == frameEnds_.end()) return frameCount() - 1;
  return static_cast<int>(after - frameEnds_.begin());
}

std::uint64_t GifSource::framesDecoded() const {
  std::lock_guard lock(mutex_);
  return decoded_;
}

void GifSource::clearBuffer() { std::fill(buffer_.begin(), buffer_.end(), clearWord_); }

GifSource::ScreenPart GifSource::visiblePart(const GifFrameRecord& frame) const {
  // Positions are unsigned 16-bit numbers: only the right and bottom edges
  // can pass the screen's.
  const int left = std::min(frame.left, file_.width);
  const int top = std::min(frame.top, file_.height);
  const int width = std::min(frame.left + frame.width, file_.width) - left;
  const int height = std::min(frame.top + frame.height, file_.height) - top;
  // A frame beside or below the screen shows nothing: no rows and no
  // columns, so nothing is saved, drawn or restored for it.
  if (width <= 0 || height <= 0) return {left, top, 0, 0};
  return {left, top, width, height};
}

void GifSource::clearRect(const GifFrameRecord& frame) {
  const ScreenPart part = visiblePart(frame);
  for (int y = part.top; y < part.top + part.height; ++y) {
    std::uint32_t* row = buffer_.data() + static_cast<std::size_t>(y) * file_.width + part.left;
    std::fill(row, row + part.width, clearWord_);
  }
}

void GifSource::undo(int frameIndex) {
  const GifFrameRecord& frame = file_.frames[static_cast<std::size_t>(frameIndex)];
  if (frame.disposal == 2) {
    clearRect(frame);
  } else if (frame.disposal == 3 && hasSaved_) {
    const ScreenPart part = visiblePart(frame);
    for (int y = 0; y < part.height; ++y) {
      std::memcpy(buffer_.data() + static_cast<std::size_t>(part.top + y) * file_.width + part.left,
                  saved_.data() + static_cast<std::size_t>(y) * part.width, static_cast<std::size_t>(part.width) * 4);
    }
  }
}

void GifSource::composite(int frameIndex, std::span<const std::uint8_t> bytes) {
  const GifFrameRecord& frame = file_.frames[static_cast<std::size_t>(frameIndex)];
  const auto frameWidth = static_cast<std::size_t>(frame.width);

  const ScreenPart part = visiblePart(frame);

  // Only the frame's own rectangle changes while it shows, so that is all
  // a later "restore previous" needs back.
  hasSaved_ = frame.disposal == 3;
  if (hasSaved_) {
    const auto partWidth = static_cast<std::size_t>(part.width);
    saved_.resize(partWidth * static_cast<std::size_t>(part.height));
    for (int y = 0; y < part.height; ++y) {
      std::memcpy(saved_.data() + static_cast<std::size_t>(y) * partWidth,
                  buffer_.data() + static_cast<std::size_t>(part.top + y) * file_.width + part.left, partWidth * 4);
    }
  }

  // Indices without a colour (past the table, or no table at all) show black.
  std::uint32_t palette[256];
  std::fill(std::begin(palette), std::end(palette), kOpaque);
  const GifColourTable& table = frame.localTable.present() ? frame.localTable : file_.globalTable;
  for (int i = 0; i < table.size; ++i) {
    const std::uint8_t* rgb = bytes.data() + table.offset + static_cast<std::size_t>(i) * 3;
    palette[i] = kOpaque | static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2];
  }

  indices_.resize(frameWidth * static_cast<std::size_t>(frame.height));
  const std::size_t decoded =
      decodeGifLzw(bytes.subspan(frame.dataOffset, frame.dataEnd - frame.dataOffset), frame.minCodeSize, indices_);
  ++decoded_;

  const std::vector<int> rows = storedRowOrder(frame.height, frame.interlaced);
  const int transparent = frame.transparentIndex;
  for (std::size_t stored = 0; stored < rows.size(); ++stored) {
    const std::size_t first = stored * frameWidth;
    if (first >= decoded) break;
    // Rows and columns past the screen are decoded but not drawn.
    if (rows[stored] >= part.height) continue;
    const std::size_t count = std::min({frameWidth, decoded - first, static_cast<std::size_t>(part.width)});
    const std::uint8_t* source = indices_.data() + first;
    std::uint32_t* target =
        buffer_.data() + static_cast<std::size_t>(frame.top + rows[stored]) * file_.width + part.left;
    for (std::size_t x = 0; x < count; ++x) {
      const int index = source[x];
      if (index != transparent) target[x] = palette[index];
    }
  }
}

void GifSource::draw(Canvas& canvas, double seconds) {
  const SharedBytes held = bytes_.lock();
  if (!held) throw Failure("This GIF file is no longer open.");
  drawWith(*held, canvas, seconds);
}

void GifSource::drawWith(std::span<const std::uint8_t> bytes, Canvas& canvas, double seconds) {
  std::lock_guard lock(mutex_);
  const int target = frameAt(seconds);
  const bool sized = canvas.width() == file_.width && canvas.height() == file_.height;
  if (sized && markOf(canvas) == markFor(serial_, target)) return;

  if (buffer_.empty() || target < current_) {
    buffer_.resize(static_cast<std::size_t>(file_.width) * static_cast<std::size_t>(file_.height));
    clearBuffer();
    current_ = -1;
    hasSaved_ = false;
  }
  for (int j = current_ + 1; j <= target; ++j) {
    if (j > 0) undo(j - 1);
    composite(j, bytes);
    current_ = j;
  }

  if (!sized) {
    // A screen within 4 megapixels may still be too wide for a canvas (20,000 × 10).
    checkCanvasSize(file_.width, file_.height);
    canvas = Canvas(file_.width, file_.height);
  }
  std::uint8_t* row = canvas.row(0);
  const std::size_t rowBytes = static_cast<std::size_t>(file_.width) * 4;
  for (int y = 0; y < file_.height; ++y, row += canvas.stride()) {
    std::memcpy(row, buffer_.data() + static_cast<std::size_t>(y) * file_.width, rowBytes);
  }
  canvas.markDirty();
  setMark(canvas, markFor(serial_, target));
}

}  // namespace corvelo
