#pragma once
// An image sequence: the output picture at every sequence time, encoded in
// the output format and packed in frame order into a ZIP archive of stored
// entries.
#include "engine/frames/output_picture.hpp"
#include "engine/image/render_item.hpp"
#include "engine/settings/output_settings.hpp"
#include "engine/settings/source_facts.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

// The archive ("application/zip") of the frames at sequenceTimesOf, each
// drawn by renderOutputFrame (layers included) and encoded with `format`,
// imageEncoderQuality and `webpLossless`. Progress is the share of frames
// done. Cancellation is checked before every frame and before the archive is
// written. Fails as soon as the encoded frames together pass 100 MB ("Image
// sequences are limited to 100 MB. Reduce dimensions, quality or frame
// count.").
ExportedFile exportImageSequence(const RenderItem& item, const OutputSettings& settings,
                                 const ProgressCallback& progress, const CancelToken& cancel);

// The same with another way of drawing and encoding each frame.
ExportedFile exportImageSequenceWith(const SourceFacts& item, const OutputSettings& settings,
                                     const OutputPictureEncoder& encode, const ProgressCallback& progress,
                                     const CancelToken& cancel);

}  // namespace corvelo
