#pragma once
// An ICO output: every chosen size drawn separately from the source as a
// square picture and packed as PNG entries.
#include "engine/frames/output_picture.hpp"
#include "engine/image/render_item.hpp"
#include "engine/settings/output_settings.hpp"
#include "engine/settings/source_facts.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

// The icon file ("image/vnd.microsoft.icon") with one PNG per size of
// iconSizesOf, smallest first. Each is drawn by renderOutputFrame with the
// settings' `iconSizes` narrowed to that size (an s × s canvas fitted by
// `iconFit`), at frameTimeOf for a video or animated GIF and at 0 for a
// still image. Cancellation is checked once the file is packed.
ExportedFile exportIcon(const RenderItem& item, const OutputSettings& settings, const CancelToken& cancel);

// The same with another way of drawing and encoding each size.
ExportedFile exportIconWith(const SourceFacts& item, const OutputSettings& settings,
                            const OutputPictureEncoder& encode, const CancelToken& cancel);

}  // namespace corvelo
