/*
 * Renders one item to a canvas, then moves that canvas into the encoder, polling for cancellation
 * after each step.
 */
#include "engine/image/still_image_export.hpp"

#include "engine/failure.hpp"
#include "engine/frames/frame_time.hpp"
#include "engine/image/output_frame.hpp"
#include "engine/settings/quality.hpp"

namespace corvelo {

EncodedImage exportStillImage(const RenderItem& item, const OutputSettings& settings, const CancelToken& cancel) {
  const double seconds = isStillImage(item.facts) ? 0 : frameTimeOf(item.facts, settings);
  Canvas canvas = renderOutputFrame(item, settings, seconds);
  // Rendering gets no cancel token, so a cancel raised during it takes effect here, before
  // encoding starts.
  if (cancel.cancelled()) throw Cancelled("Cancelled");
  EncodedImage encoded = encodeImage(std::move(canvas), settings.format, imageEncoderQuality(settings),
                                     settings.webpLossless.value_or(false), cancel);
  // A cancel the encoder did not act on still discards the finished image.
  if (cancel.cancelled()) throw Cancelled("Cancelled");
  return encoded;
}

}  // namespace corvelo
