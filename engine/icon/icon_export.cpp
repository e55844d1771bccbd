/*
 * Builds an ICO by calling the picture encoder once per icon size and packing the answers. The
 * entry point for a render item only supplies the encoder, so the frame choice, the per-size
 * settings and the cancellation check live in one place.
 */
#include "engine/icon/icon_export.hpp"

#include <vector>

#include "engine/failure.hpp"
#include "engine/frames/frame_time.hpp"
#include "engine/icon/icon_file.hpp"
#include "engine/settings/icon_sizes.hpp"

namespace corvelo {

ExportedFile exportIconWith(const SourceFacts& item, const OutputSettings& settings,
                            const OutputPictureEncoder& encode, const CancelToken& cancel) {
  // Chosen once, so all sizes show the same frame.
  const double time = item.kind == SourceKind::video ? frameTimeOf(item, settings) : 0;
  const std::vector<int> sizes = iconSizesOf(settings);
  // With a single size, the output geometry is that square with `iconFit`.
  Bytes icon = writeIconFile(sizes, [&](int size) {
    OutputSettings one = settings;
    one.iconSizes = std::vector<double>{static_cast<double>(size)};
    PictureEncoding entry{OutputFormat::png};
    entry.alwaysAlpha = true;  // every entry is a 32-bit picture
    return encode(one, time, entry, cancel);
  });
  // Catches a cancellation that the encoder did not act on, so no file is returned.
  if (cancel.cancelled()) throw Cancelled("Cancelled");
  return {std::move(icon), kIconMimeType};
}

ExportedFile exportIcon(const RenderItem& item, const OutputSettings& settings, const CancelToken& cancel) {
  return exportIconWith(item.facts, settings, outputPictureEncoder(item), cancel);
}

}  // namespace corvelo
