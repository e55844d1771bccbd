#include "engine/settings/default_settings.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include <strings.h>

namespace corvelo {
namespace {

bool sameName(const std::string& name, const char* expected) {
  return ::strcasecmp(name.c_str(), expected) == 0;
}

// Whether a container's codecs can be encoded here: its video codec, and its
// audio codec when the source has sound.
bool canProduce(OutputFormat format, bool withAudio, const EncoderCapabilities& encoders) {
  if (format == OutputFormat::mp4) return encoders.h264 && (!withAudio || encoders.aac);
  if (format == OutputFormat::webm) return encoders.vp9 && (!withAudio || encoders.opus);
  return false;
}

struct VideoChoice {
  OutputFormat format;
  std::optional<std::string> notice;
};

VideoChoice defaultVideoFormat(const SourceFacts& facts, const EncoderCapabilities& encoders) {
  std::optional<OutputFormat> original;
  if (sameName(facts.inputFormat, "mp4")) original = OutputFormat::mp4;
  if (sameName(facts.inputFormat, "webm")) original = OutputFormat::webm;
  if (original && canProduce(*original, facts.audio, encoders)) return {*original, std::nullopt};
  for (OutputFormat candidate : {OutputFormat::mp4, OutputFormat::webm}) {
    if (canProduce(candidate, facts.audio, encoders)) {
      return {candidate, "Original " + facts.inputFormat + " output is unavailable here; " +
                             upperFormatKey(candidate) + " was selected instead."};
    }
  }
  return {OutputFormat::webm,
          "No compatible video encoder is available here. Try an image, GIF, or supported "
          "audio output."};
}

// The platform's encoders as far as defaultVideoFormat reads them. A source in
// MP4 or WebM whose container can be produced here keeps it, so the other
// container's encoders are not opened (VP9's open is the slowest).
EncoderCapabilities encodersForChoice(const SourceFacts& facts) {
  EncoderCapabilities asked;
  if (sameName(facts.inputFormat, "mp4")) {
    asked.h264 = platformCanEncode(EncoderCodec::h264);
    asked.aac = facts.audio && asked.h264 && platformCanEncode(EncoderCodec::aac);
    if (canProduce(OutputFormat::mp4, facts.audio, asked)) return asked;
  } else if (sameName(facts.inputFormat, "webm")) {
    asked.vp9 = platformCanEncode(EncoderCodec::vp9);
    asked.opus = facts.audio && asked.vp9 && platformCanEncode(EncoderCodec::opus);
    if (canProduce(OutputFormat::webm, facts.audio, asked)) return asked;
  }
  return platformEncoderCapabilities();
}

// The largest even width not above the source's, at least 2.
double evenWidthBelow(double width) { return std::max(2.0, 2 * std::floor(width / 2)); }

}  // namespace

OutputSettings defaultSettings(double duration, int width) {
  OutputSettings settings;
  settings.format = OutputFormat::webm;
  settings.start = 0;
  settings.end = duration;
  const double known = width > 0 ? width : 640;
  settings.width = evenWidthBelow(std::min(known, 1080.0));
  settings.resizeMode = "original";
  settings.fit = "contain";
  settings.quality = 75;
  settings.gifFps = 10;
  settings.gifColors = 256;
  settings.gifLoop = "forever";
  settings.gifRepeat = 1;
  settings.gifDither = true;
  settings.mute = false;
  return settings;
}

NewItemSettings settingsForNewItem(const SourceFacts& facts,
                                   const std::optional<std::string>& notice,
                                   const EncoderCapabilities& encoders) {
  NewItemSettings result{defaultSettings(facts.duration, facts.width), notice};
  OutputSettings& settings = result.settings;

  if (isAnimatedGif(facts)) {
    // Stays within the GIF limits of 640 × 960.
    double width = std::min(640.0, static_cast<double>(facts.width));
    if (facts.height > 0) width = std::min(width, 960.0 * facts.width / facts.height);
    settings.format = OutputFormat::gif;
    settings.resizeMode = "width";
    settings.mute = true;
    settings.end = facts.duration;
    settings.width = std::max(2.0, std::floor(width));
  } else if (facts.kind == SourceKind::image) {
    settings.format = sameName(facts.inputFormat, "webp")   ? OutputFormat::webp
                      : sameName(facts.inputFormat, "avif") ? OutputFormat::avif
                                                            : OutputFormat::png;
  } else if (facts.kind == SourceKind::audio) {
    settings.format = OutputFormat::wav;
  } else {
    VideoChoice choice = defaultVideoFormat(facts, encoders);
    settings.format = choice.format;
    if (choice.notice) {
      result.videoFormatNotice =
          notice && !notice->empty() ? *notice + " " + *choice.notice : *choice.notice;
    }
  }
  return result;
}

NewItemSettings settingsForNewItem(const SourceFacts& facts,
                                   const std::optional<std::string>& notice) {
  // Asking the encoders opens them at 1280 × 720: only a video's default
  // container depends on the answer, so other sources skip it.
  const bool needsEncoders = facts.kind == SourceKind::video && !isAnimatedGif(facts);
  return settingsForNewItem(facts, notice, needsEncoders ? encodersForChoice(facts) : EncoderCapabilities{});
}

}  // namespace corvelo
