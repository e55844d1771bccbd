#pragma once
// The conversion of an item to one image file: "png", "jpg", "webp" or "avif".
#include "engine/image_codecs/image_encoding.hpp"
#include "engine/image/render_item.hpp"
#include "engine/settings/output_settings.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

// Renders the output picture (at the chosen frame time for a video or an
// animated GIF, at 0 for a still image) and encodes it with the settings'
// quality and `webpLossless`. Throws Cancelled("Cancelled") when `cancel` is
// raised between the steps, Cancelled("Aborted") from a cancelled codec.
EncodedImage exportStillImage(const RenderItem& item, const OutputSettings& settings, const CancelToken& cancel);

}  // namespace corvelo
