#include "engine/dispatch/pending_routes.hpp"

#include "engine/failure.hpp"

namespace corvelo {

// Layer records are checked by the layer renderer; until it exists every
// layer passes and layered routes fail below.
void validateLayers(const std::vector<nlohmann::json>&) {}

ConversionResult encodeVisualClip(const ConversionSource&, const OutputSettings&,
                                  const ProgressCallback&, const CancelToken&) {
  throw Failure("Turning images into a video clip is not available yet.");
}

ConversionResult renderLayeredExport(const ConversionSource&, const OutputSettings&,
                                     const ProgressCallback&, const CancelToken&) {
  throw Failure("Exports with layers are not available yet.");
}

}  // namespace corvelo
