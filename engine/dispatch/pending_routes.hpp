#pragma once
// Routes of the dispatcher whose handlers are still to come. Each fails with
// a plain sentence until its handler replaces it here.
#include "engine/dispatch/conversion.hpp"
#include "engine/settings/output_settings.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

ConversionResult encodeVisualClip(const ConversionSource& item, const OutputSettings& settings,
                                  const ProgressCallback& onProgress, const CancelToken& signal);

}  // namespace corvelo
