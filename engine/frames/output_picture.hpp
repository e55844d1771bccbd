#pragma once
// The step that the sequence and icon exports repeat: draw the item's output
// picture at a source time and encode it. Kept as a function value so the
// exports' own rules (times, limits, packing, cancellation) are independent
// of how pictures are drawn.
#include <functional>
#include <string>

#include "engine/bytes.hpp"
#include "engine/image/render_item.hpp"
#include "engine/settings/output_format.hpp"
#include "engine/settings/output_settings.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

struct PictureEncoding {
  OutputFormat format = OutputFormat::png;  // png, jpg, webp or avif
  double quality = 0.9;                     // factor 0–1
  bool lossless = false;                    // WebP only
  bool alwaysAlpha = false;                 // PNG only: RGBA even when opaque
};

// Draws the output picture (layers included) for `settings` at `time`
// seconds and answers it encoded as asked.
using OutputPictureEncoder = std::function<Bytes(const OutputSettings& settings, double time,
                                                 const PictureEncoding& encoding, const CancelToken& cancel)>;

// The still image pipeline's step: renderOutputFrame with layers, then
// encodeImage. `item` must outlive the function.
OutputPictureEncoder outputPictureEncoder(const RenderItem& item);

// A finished output file and its media type.
using ExportedFile = EncodedFile;

}  // namespace corvelo
