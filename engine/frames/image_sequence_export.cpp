/*
 * Packs one encoded picture per sequence time into a ZIP. The plan's times come first, so a bad
 * rate, trim or frame count fails before anything is drawn. The loop then encodes, counts, names
 * and keeps each frame in turn, and the archive is written only once all of them exist.
 */
#include "engine/frames/image_sequence_export.hpp"

#include <vector>

#include "engine/archive/stored_zip.hpp"
#include "engine/failure.hpp"
#include "engine/frames/image_sequence_plan.hpp"
#include "engine/settings/quality.hpp"

namespace corvelo {
namespace {

void throwIfCancelled(const CancelToken& cancel) {
  if (cancel.cancelled()) throw Cancelled("Cancelled");
}

}  // namespace

ExportedFile exportImageSequenceWith(const SourceFacts& item, const OutputSettings& settings,
                                     const OutputPictureEncoder& encode, const ProgressCallback& progress,
                                     const CancelToken& cancel) {
  const std::vector<double> times = sequenceTimesOf(item, settings);
  const PictureEncoding encoding{settings.format, imageEncoderQuality(settings), settings.webpLossless.value_or(false)};

  std::vector<std::string> names;
  std::vector<Bytes> frames;
  std::uint64_t total = 0;
  for (std::size_t v = 0; v < times.size(); ++v) {
    throwIfCancelled(cancel);
    Bytes frame = encode(settings, times[v], encoding, cancel);
    total += frame.size();
    // The total counts encoded pictures only, not ZIP headers, and exactly 100 MB still passes.
    if (total > kMaxSequenceBytes) {
      throw Failure("Image sequences are limited to 100 MB. Reduce dimensions, quality or frame count.");
    }
    names.push_back(sequenceEntryName(v + 1, times[v], settings.format));
    frames.push_back(std::move(frame));
    if (progress) progress(static_cast<double>(v + 1) / static_cast<double>(times.size()));
  }
  // Catches a cancel that arrives during the last frame, after the loop's final check.
  throwIfCancelled(cancel);

  std::vector<ZipEntry> entries;
  entries.reserve(frames.size());
  for (std::size_t v = 0; v < frames.size(); ++v) entries.push_back({names[v], frames[v]});
  return {writeStoredZip(entries), kZipMimeType};
}

ExportedFile exportImageSequence(const RenderItem& item, const OutputSettings& settings,
                                 const ProgressCallback& progress, const CancelToken& cancel) {
  // The encoder holds `item` by reference, which is enough because it is used only within this
  // call.
  return exportImageSequenceWith(item.facts, settings, outputPictureEncoder(item), progress, cancel);
}

}  // namespace corvelo
