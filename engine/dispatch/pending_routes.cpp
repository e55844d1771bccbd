/*
 * Ends the image-to-clip route with a Failure at once, leaving the item, settings, progress
 * callback and token unused.
 */
#include "engine/dispatch/pending_routes.hpp"

#include "engine/failure.hpp"

namespace corvelo {

ConversionResult encodeVisualClip(const ConversionSource&, const OutputSettings&,
                                  const ProgressCallback&, const CancelToken&) {
  throw Failure("Turning images into a video clip is not available yet.");
}

}  // namespace corvelo
