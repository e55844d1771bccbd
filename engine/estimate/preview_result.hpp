#pragma once
// What a preview shows: stills of the original and the output at the
// preview position, a clip to play for time-based outputs, and the size
// estimate that came with the encode.
#include <optional>
#include <string>

#include "engine/bytes.hpp"
#include "engine/estimate/measured_section.hpp"
#include "engine/estimate/size_estimate.hpp"

namespace corvelo {

// The source's picture at a time of its timeline, drawn as a PNG.
struct SourceStill {
  double at = 0;
  MediaFile png;
};

struct PreviewResult {
  // The source at the position as a PNG, or a still image's own preview
  // file. Absent for an item without a picture, and when drawing it failed.
  std::optional<MediaFile> original;
  // Where a video's `original` was taken: a later preview of the same
  // source at the same time can show it again without decoding it.
  std::optional<double> originalAt;
  std::optional<MediaFile> output;  // the output still: a PNG, or the JPEG or PNG output itself
  std::optional<MediaFile> clip;    // the encoded section to play, with its media type
  std::optional<double> start;      // the section on the source timeline, seconds
  std::optional<double> end;
  std::optional<std::string> note;
  std::optional<SizeEstimate> estimate;
  // Set when the estimate was measured on the previewed section alone and
  // further sections would refine it (see PreviewSections::first).
  std::optional<MeasuredSection> firstSection;
  // The failure's sentence; then only `original` may be set besides it.
  std::optional<std::string> error;
};

}  // namespace corvelo
