#include "engine/probe/image_sources.hpp"

#include <cctype>

#include "engine/failure.hpp"
#include "engine/gif/gif_source.hpp"
#include "engine/image_codecs/still_image_decode.hpp"
#include "engine/image_codecs/still_image_type.hpp"

namespace corvelo {

namespace {

std::string upperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The picture's facts, and with `full` its thumbnail and preview.
void readStillFacts(ProbedSource& probed, StillProbe still) {
  SourceFacts& facts = probed.facts;
  facts.kind = SourceKind::image;
  facts.duration = 0;
  facts.audio = false;
  if (still == StillProbe::facts) {
    const FrameSize size = readStillImageSize(probed.file);
    facts.width = size.width;
    facts.height = size.height;
    return;
  }
  ImageFacts image = inspectImage(probed.file);
  facts.width = image.width;
  facts.height = image.height;
  probed.image = std::move(image);
}

}  // namespace

// A GIF of more than one frame is an animated source with the timeline of
// its frames; one of a single frame is a still image like any other. The
// GIF source opened here is the one that later frame reads reuse.
ProbedSource probeGifSource(const MediaFile& file, StillProbe still) {
  const std::shared_ptr<GifSource> gif = openGifSource(file);
  ProbedSource probed;
  probed.file = file;
  SourceFacts& facts = probed.facts;
  facts.inputFormat = "GIF";
  facts.audio = false;
  if (gif->frameCount() > 1) {
    facts.kind = SourceKind::video;
    facts.duration = gif->duration();
    facts.width = gif->width();
    facts.height = gif->height();
    return probed;
  }
  readStillFacts(probed, still);
  return probed;
}

ProbedSource probeStillImageSource(const MediaFile& file, StillProbe still) {
  const std::string type = detectStillImageType(file.view());
  ProbedSource probed;
  // The kept file is typed by its content, under its own name.
  probed.file = file;
  probed.file.mimeType = type == "jpg" ? "image/jpeg" : "image/" + type;
  probed.facts.inputFormat = upperCase(type);
  readStillFacts(probed, still);
  return probed;
}

}  // namespace corvelo
