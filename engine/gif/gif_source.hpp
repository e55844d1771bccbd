#pragma once
// A GIF source: its timeline and a compositing buffer from which the frame
// shown at any time is drawn. Drawing forward in time composites only the
// frames in between; drawing backward replays from the first frame.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "engine/bytes.hpp"
#include "engine/gif/gif_file.hpp"
#include "engine/image/canvas.hpp"

namespace corvelo {

class GifSource {
 public:
  // Parses and checks `bytes`; the source keeps only a weak hold on them,
  // so it can be drawn from while the file they belong to is alive. With
  // `exactTiming` delays count as stored; otherwise a delay below 2
  // hundredths shows its frame for 0.1 s.
  GifSource(const SharedBytes& bytes, bool exactTiming);
  // A source over bytes that the caller keeps alive and passes to drawWith.
  GifSource(std::span<const std::uint8_t> bytes, bool exactTiming);

  int width() const { return file_.width; }
  int height() const { return file_.height; }
  int frameCount() const { return static_cast<int>(file_.frames.size()); }
  double duration() const { return frameEnds_.back(); }
  // When every frame ends, seconds from the start, cumulative.
  const std::vector<double>& frameEnds() const { return frameEnds_; }
  // The colour behind uncovered areas; none means transparent black.
  std::optional<Rgb> background() const { return background_; }

  // The frame shown at `seconds`: the first that ends after it, else the last.
  int frameAt(double seconds) const;

  // Leaves `canvas` holding the frame shown at `seconds`, replacing it with
  // one of the GIF's size when its size differs. A canvas that already holds
  // that frame from this source is left untouched. Fails with the canvas
  // size sentence for a screen wider or higher than a canvas can be. Safe to
  // call from several threads; they take turns.
  void draw(Canvas& canvas, double seconds);
  // The same from the very bytes this source was made from.
  void drawWith(std::span<const std::uint8_t> bytes, Canvas& canvas, double seconds);

  // How many frames have been decoded so far, over all draws.
  std::uint64_t framesDecoded() const;

 private:
  void clearBuffer();
  // The part of a frame's rectangle that lies on the logical screen.
  struct ScreenPart {
    int left, top, width, height;
  };
  ScreenPart visiblePart(const GifFrameRecord& frame) const;
  void clearRect(const GifFrameRecord& frame);
  void undo(int frameIndex);
  void composite(int frameIndex, std::span<const std::uint8_t> bytes);

  std::weak_ptr<const Bytes> bytes_;
  GifFile file_;
  std::vector<double> frameEnds_;
  std::optional<Rgb> background_;
  std::uint32_t clearWord_ = 0;
  std::uint64_t serial_;

  mutable std::mutex mutex_;
  std::vector<std::uint32_t> buffer_;  // premultiplied ARGB words, as a canvas holds them
  int current_ = -1;
  std::vector<std::uint32_t> saved_;  // the rectangle under a frame with disposal 3
  bool hasSaved_ = false;
  std::vector<std::uint8_t> indices_;
  std::uint64_t decoded_ = 0;
};

// The source of a file in one timing mode. The same object comes back for
// the same file bytes and timing mode for as long as those bytes are alive,
// so each file is parsed once and keeps its compositing buffer between
// draws. Fails with the reader's sentences.
std::shared_ptr<GifSource> openGifSource(const MediaFile& file, bool exactTiming = false);

// Drops the sources of released files with their buffers; otherwise they
// stay until the next open.
void dropSourcesOfReleasedFiles();

}  // namespace corvelo
