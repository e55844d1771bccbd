#pragma once
// Which stretch of the trim a preview encodes, around the preview position.
#include "engine/estimate/measured_estimate.hpp"
#include "engine/estimate/size_estimate.hpp"
#include "engine/settings/output_format.hpp"

namespace corvelo {

// The section buildPreview encodes for `format`:
// - audio formats: the trim from its start when it lasts 5 s or less, else
//   5 s from the position, held at least 2 s before the trim end;
// - "gif": the whole trim up to 4 s, else 1 s from the position, held 1 s
//   before the end;
// - video formats: the whole trim up to 4 s, else 2 s from the position,
//   held 2 s before the end.
// Never before the trim start nor after its end.
TimeSpan previewSection(OutputFormat format, double start, double end, double position);

// The section of the "Listen before exporting" player: the trim from its
// start when it lasts 5 s or less, else 5 s from the cursor (kept between
// the trim start and 0.02 s before its end), held 5 s before the end.
TimeSpan audioPreviewSection(double start, double end, double cursor);

// That section's `bytes` as the item's estimate: exact for trims of 5 s or
// less, scaled to the trim length otherwise.
SizeEstimate audioPreviewEstimate(double start, double end, double bytes);

}  // namespace corvelo
