#pragma once
// The preview of one item at a position, with its size estimate, made by
// the export's own conversion route.
#include "engine/dispatch/conversion.hpp"
#include "engine/estimate/preview_result.hpp"
#include "engine/settings/output_settings.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

inline constexpr const char* kGifPreviewLimitText =
    "GIF exports support up to 15 seconds and 300 frames; shorten the trim or reduce FPS.";
inline constexpr const char* kPreviewPositionText = "Choose a preview position before the trim end.";
inline constexpr const char* kOggPreviewNote =
    "Audio output only · no video track. Opus preview plays decoded encoded output as PCM for browser "
    "compatibility.";
inline constexpr const char* kAudioPreviewNote = "Audio output only · no video track. Play to hear the encoded output.";

// The preview of `item` with `settings` at `position` seconds, which is
// also the preview position a single frame is taken from. `stillPreview` is
// what a still image is shown by (its own file when absent). Throws only
// Cancelled, once `cancel` is raised; every other failure comes back as
// `error`, with the original still when it could be drawn.
enum class PreviewSections {
  all,    // the estimate measures every section before the preview is done
  first,  // only the previewed section: the preview is there sooner, and
          // `firstSection` lets the caller measure the others afterwards
};

// `drawnOriginal`, when given, is the source's still drawn by an earlier
// preview of the same source: shown as it is when it was taken at the time
// this preview's original is taken at.
PreviewResult buildPreview(const ConversionSource& item, const OutputSettings& settings, double position,
                           const CancelToken& cancel, const MediaFile* stillPreview = nullptr,
                           PreviewSections sections = PreviewSections::all,
                           const SourceStill* drawnOriginal = nullptr);

}  // namespace corvelo
