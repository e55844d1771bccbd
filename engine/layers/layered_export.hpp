#pragma once
// An audio or video output with layers: video frames at a fixed 30 per
// second, each the item's picture at that time (decoded once, in order, and
// fitted to the output size) with the visual layers painted over it, and
// one sound track mixed from the selection's own audio and the audio
// layers. The output is read back and checked before it is returned.
#include "engine/dispatch/conversion.hpp"
#include "engine/settings/output_settings.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

inline constexpr double kLayeredFrameRate = 30;
inline constexpr double kLayeredLongest = 60;  // seconds of selection

// Formats "mp4", "webm" (video) and "wav", "m4a", "ogg" (audio only).
// Fails with the layer checks' sentences, the mix's, or "Layered export
// supports one source video and one source audio track.", "Layered exports
// currently support selections up to 60 seconds.", "Visual layers require a
// video or image output.", "Unsupported layered container.", "No layered
// output generated.", "Layered output is missing a requested track.",
// "Layered output duration does not match the selected range.", the
// output size's sentences, and Cancelled("Cancelled") at each frame.
// `videoBitrate` (bits per second) applies to video formats.
ConversionResult renderLayeredExport(const ConversionSource& item, const OutputSettings& settings, double videoBitrate,
                                     const ProgressCallback& onProgress, const CancelToken& signal);

}  // namespace corvelo
