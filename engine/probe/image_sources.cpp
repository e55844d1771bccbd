#include "engine/probe/image_sources.hpp"

#include <cctype>

#include "engine/failure.hpp"
#include "engine/image/still_image_type.hpp"

namespace corvelo {

namespace {

std::string upperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

ProbedSource probeGifSource(const MediaFile&) {
  throw Failure("Still images and GIF files are not available yet.");
}

ProbedSource probeStillImageSource(const MediaFile& file) {
  const std::string type = detectStillImageType(file.view());
  ProbedSource probed;
  // The kept file is typed by its content, under its own name.
  probed.file = file;
  probed.file.mimeType = type == "jpg" ? "image/jpeg" : "image/" + type;
  ImageFacts image = inspectImage(probed.file);
  SourceFacts& facts = probed.facts;
  facts.kind = SourceKind::image;
  facts.inputFormat = upperCase(type);
  facts.duration = 0;
  facts.width = image.width;
  facts.height = image.height;
  facts.audio = false;
  probed.image = std::move(image);
  return probed;
}

}  // namespace corvelo
