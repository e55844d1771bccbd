/*
 * Turns one file into everything needed to queue it. Probing comes first and supplies the facts;
 * the kind of source then decides how the thumbnail is made, and the default settings are worked
 * out last from the completed facts. Sound gets no thumbnail.
 */
#include "workspace/queue/prepared_source.hpp"

#include "engine/image_codecs/image_encoding.hpp"
#include "engine/image_codecs/image_inspection.hpp"
#include "engine/image/source_frame.hpp"

namespace corvelo {
namespace {

EncodedFile firstFrame(const ProbedSource& probed, OutputFormat format, double quality) {
  const RenderItem item{probed.facts, probed.file};
  return encodeImage(renderSourceFrame(item, 0, kThumbnailWidth), format, quality);
}

}  // namespace

PreparedSource prepareSource(const MediaFile& file) {
  PreparedSource prepared;
  prepared.probed = probeSource(file);
  SourceFacts& facts = prepared.probed.facts;
  if (facts.kind == SourceKind::image) {
    // Probing usually decoded the picture already.
    ImageFacts image = prepared.probed.image ? std::move(*prepared.probed.image) : inspectImage(prepared.probed.file);
    // The picture was moved out above, so the emptied remains are dropped from the result.
    prepared.probed.image.reset();
    facts.width = image.width;
    facts.height = image.height;
    prepared.thumbnail = EncodedFile{std::move(image.thumbnail), "image/png"};
    prepared.stillPreview = std::move(image.preview);
  } else if (isAnimatedGif(facts)) {
    // Unlike the video case below, a failure here is not caught and fails the whole file.
    prepared.thumbnail = firstFrame(prepared.probed, OutputFormat::png, 1);
  } else if (facts.kind == SourceKind::video) {
    // A clip whose first frame cannot be drawn is still a source.
    try {
      prepared.thumbnail = firstFrame(prepared.probed, OutputFormat::jpg, 0.7);
    } catch (const std::exception&) {
    }
  }
  facts.cursor = 0;
  // Must follow the image branch, which fills in width and height through the facts reference.
  prepared.settings = settingsForNewItem(facts, prepared.probed.notice);
  return prepared;
}

}  // namespace corvelo
