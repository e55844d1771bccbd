#pragma once
// The pictures of one joined segment for a GIF output, drawn on an RGBA
// canvas: a video's frames from a reader kept open between calls, an
// animated GIF's frame by time, a still image drawn once per segment.
#include <memory>
#include <optional>

#include "engine/gif/gif_source.hpp"
#include "engine/join/join_canvas.hpp"
#include "engine/join/join_media.hpp"

namespace corvelo {

class JoinCanvasFrames {
 public:
  // `transparent` leaves the canvas clear behind pictures instead of
  // filling it with `background`.
  JoinCanvasFrames(const JoinItem& item, const OutputGeometry& canvas, Rgb background, bool transparent);

  // Draws the picture showing at `seconds` (item timeline) on `canvas`,
  // over the background. Fails with "No video frames decoded from {name}."
  void draw(Canvas& canvas, double seconds);

 private:
  const JoinItem& item_;
  OutputGeometry frame_;
  Rgb background_;
  bool transparent_;
  bool soundOnly_ = false;
  std::optional<Canvas> still_;
  std::shared_ptr<GifSource> gif_;
  std::optional<Canvas> gifFrame_;
};

}  // namespace corvelo
