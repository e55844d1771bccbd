#pragma once
// A test conversion of part of an item: the export's own route through the
// dispatcher, with only the trim replaced.
#include "engine/dispatch/conversion.hpp"
#include "engine/settings/output_settings.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

// convertItem with `settings` whose `start` and `end` are replaced, no
// progress, and the caller's token. Fails as the export would.
ConversionResult encodeSection(const ConversionSource& item, const OutputSettings& settings, double start,
                               double end, const CancelToken& cancel);

}  // namespace corvelo
