#pragma once
// The single entry of the conversion engine: one item and one settings
// snapshot in, one finished output out, routed to the handler that makes it.
#include "engine/dispatch/conversion.hpp"
#include "engine/settings/output_settings.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

// Fails with the handler's sentence, or with Cancelled("Cancelled") at a
// checkpoint once `signal` is raised. Nothing partial is ever returned.
ConversionResult convertItem(const ConversionSource& item, const OutputSettings& settings,
                             const ProgressCallback& onProgress = {},
                             const CancelToken& signal = CancelToken());

// The check made at every checkpoint.
void dispatchCheckpoint(const CancelToken& signal);

}  // namespace corvelo
