#include "engine/estimate/build_preview.hpp"

#include <cmath>
#include <exception>
#include <future>
#include <memory>

#include "engine/dispatch/convert_item.hpp"
#include "engine/estimate/measured_estimate.hpp"
#include "engine/estimate/preview_sections.hpp"
#include "engine/estimate/preview_stills.hpp"
#include "engine/estimate/section_encode.hpp"
#include "engine/failure.hpp"
#include "engine/frames/frame_time.hpp"
#include "engine/frames/image_sequence_plan.hpp"
#include "engine/frames/output_picture.hpp"
#include "engine/gif/gif_trim_fits.hpp"
#include "engine/icon/largest_icon_image.hpp"
#include "engine/image_codecs/picture_encoders.hpp"
#include "engine/image/source_frame.hpp"
#include "engine/settings/gif_timing.hpp"
#include "engine/settings/output_geometry.hpp"
#include "engine/settings/quality.hpp"
#include "engine/transcode/transcoder.hpp"

namespace corvelo {
namespace {

constexpr double kStillClipSeconds = 1;     // a still image's clip length when it has none of its own
constexpr double kShortestSection = 0.01;   // seconds
constexpr double kGifStillSeconds = 0.1;    // the GIF encoded for the output still

// One preview request: the item (its cursor set to the preview position),
// the settings and the position its stills are taken at.
struct Request {
  const ConversionSource& item;
  const OutputSettings& settings;
  double position;
  const CancelToken& cancel;
  bool extraSections;  // measure the sections beyond the previewed one now
};

// The estimate from the previewed section and the extra ones; when those
// wait for later, the section is handed back for them.
void measure(ExtraSections& extras, const MeasuredSection& first, PreviewResult& result) {
  result.estimate = extras.estimate(first);
  if (extras.refinable()) result.firstSection = first;
}

MediaFile fileOf(SharedBytes bytes, std::string mimeType) { return {"", std::move(mimeType), std::move(bytes), 0}; }

// Preview stills live only while they are shown: PNG at zlib's fastest level.
MediaFile pngFile(Bytes png) { return fileOf(std::make_shared<const Bytes>(std::move(png)), "image/png"); }

FrameSize outputSize(const Request& request) {
  const OutputGeometry geometry = outputGeometry(request.item.facts, request.settings);
  return {geometry.width, geometry.height};
}

bool itemHasPicture(const SourceFacts& facts) { return facts.width > 0 && facts.height > 0; }

// A still image as a video clip: the whole output is encoded, so its size is exact.
void previewStillImageClip(const Request& request, PreviewResult& result) {
  const ConversionResult encoded = convertItem(request.item, request.settings, {}, request.cancel);
  const double duration = request.item.facts.sequenceSeconds.value_or(kStillClipSeconds);
  result.output = pngFile(videoStillPng(*encoded.blob, 0, duration, outputSize(request)));
  result.estimate = singleEstimate(static_cast<double>(encoded.bytes), kStillVideoMethod);
}

// Opus is played back as the PCM it decodes to, which every player reads.
MediaFile playableAudio(const ConversionResult& encoded, OutputFormat format, double seconds,
                        const CancelToken& cancel) {
  if (format != OutputFormat::ogg) return fileOf(encoded.blob, encoded.mimeType);
  TranscodeJob job;
  job.format = "wav";
  job.start = 0;
  job.end = seconds;
  const TranscodeResult wav = transcodeMedia(encoded.blob, job, {{}, {}, cancel});
  return fileOf(wav.bytes, wav.mimeType);
}

void previewAudio(const Request& request, PreviewResult& result) {
  const OutputSettings& settings = request.settings;
  const TimeSpan section = previewSection(settings.format, settings.start, settings.end, request.position);
  ExtraSections extras(request.item, settings, section.start, request.cancel, request.extraSections);
  const ConversionResult encoded = encodeSection(request.item, settings, section.start, section.end, request.cancel);
  result.clip = playableAudio(encoded, settings.format, section.end - section.start, request.cancel);
  result.note = settings.format == OutputFormat::ogg ? kOggPreviewNote : kAudioPreviewNote;
  result.start = section.start;
  result.end = section.end;
  measure(extras, {section.start, section.end, static_cast<double>(encoded.bytes)}, result);
}

void previewIcon(const Request& request, PreviewResult& result) {
  const ConversionResult encoded = convertItem(request.item, request.settings, {}, request.cancel);
  result.output = pngFile(largestIconImage(*encoded.blob));
  result.estimate = singleEstimate(static_cast<double>(encoded.bytes), kIconMethod);
}

// One picture of an image output. A single picture is the export itself; a
// sequence is sampled by its own per-frame step at the position and counted
// by its frame times.
void previewPicture(const Request& request, PreviewResult& result) {
  const OutputSettings& settings = request.settings;
  const SourceFacts& facts = request.item.facts;
  MediaFile picture;
  double count = 1;
  const char* method = isStillImage(facts) ? kImageMethod : kSelectedFrameMethod;
  if (isImageSequence(facts, settings)) {
    count = static_cast<double>(sequenceTimesOf(facts, settings).size());
    method = kSequenceMethod;
    const RenderItem render{facts, request.item.file};
    const PictureEncoding encoding{settings.format, imageEncoderQuality(settings),
                                   settings.webpLossless.value_or(false)};
    Bytes frame = outputPictureEncoder(render)(settings, request.position, encoding, request.cancel);
    dispatchCheckpoint(request.cancel);
    picture = fileOf(std::make_shared<const Bytes>(std::move(frame)), std::string(formatInfo(settings.format).mimeType));
  } else {
    const ConversionResult encoded = convertItem(request.item, settings, {}, request.cancel);
    picture = fileOf(encoded.blob, encoded.mimeType);
  }
  const double bytes = static_cast<double>(picture.bytes->size());
  // Web views show PNG, JPEG and WebP as they are; an AVIF is shown as a PNG of it.
  if (settings.format == OutputFormat::png || settings.format == OutputFormat::jpg ||
      settings.format == OutputFormat::webp) {
    checkReadablePicture(picture.view());
    result.output = picture;
  } else {
    result.output = pngFile(decodedPicturePng(picture.view()));
  }
  result.estimate = singleEstimate(bytes * count, method);
}

void previewGif(const Request& request, PreviewResult& result) {
  const OutputSettings& settings = request.settings;
  if (!gifTrimFits(settings.end - settings.start, gifFrameRate(settings))) throw Failure(kGifPreviewLimitText);
  const TimeSpan section = previewSection(settings.format, settings.start, settings.end, request.position);
  ExtraSections extras(request.item, settings, section.start, request.cancel, request.extraSections);
  const ConversionResult encoded = encodeSection(request.item, settings, section.start, section.end, request.cancel);
  result.clip = fileOf(encoded.blob, encoded.mimeType);
  result.start = section.start;
  result.end = section.end;
  const double p = request.position;
  const ConversionResult still =
      encodeSection(request.item, settings, p, std::min(settings.end, p + kGifStillSeconds), request.cancel);
  result.output = pngFile(gifFramePng(*still.blob));
  measure(extras, {section.start, section.end, static_cast<double>(encoded.bytes)}, result);
}

void previewVideoClip(const Request& request, PreviewResult& result) {
  const OutputSettings& settings = request.settings;
  const TimeSpan section = previewSection(settings.format, settings.start, settings.end, request.position);
  if (section.end - section.start < kShortestSection) throw Failure(kPreviewPositionText);
  ExtraSections extras(request.item, settings, section.start, request.cancel, request.extraSections);
  const ConversionResult encoded = encodeSection(request.item, settings, section.start, section.end, request.cancel);
  result.clip = fileOf(encoded.blob, encoded.mimeType);
  result.start = section.start;
  result.end = section.end;
  if (itemHasPicture(request.item.facts)) {
    result.output = pngFile(videoStillPng(*encoded.blob, request.position - section.start,
                                          section.end - section.start, outputSize(request)));
  }
  measure(extras, measuredSection(section.start, section.end, encoded, settings.format), result);
}

void previewOutput(const Request& request, PreviewResult& result) {
  const OutputFormat format = request.settings.format;
  if (isStillImage(request.item.facts) && isVideoFormat(format)) return previewStillImageClip(request, result);
  if (isAudioFormat(format)) return previewAudio(request, result);
  if (format == OutputFormat::ico) return previewIcon(request, result);
  if (isImageFormat(format)) return previewPicture(request, result);
  if (format == OutputFormat::gif) return previewGif(request, result);
  previewVideoClip(request, result);
}

std::optional<MediaFile> originalStill(const ConversionSource& item, double position, const MediaFile* stillPreview,
                                       const SourceStill* drawn) {
  if (isStillImage(item.facts)) return stillPreview ? *stillPreview : item.file;
  if (!itemHasPicture(item.facts)) return std::nullopt;
  if (drawn && drawn->at == position && drawn->png.bytes) return drawn->png;
  return pngFile(encodePng(renderSourceFrame(RenderItem{item.facts, item.file}, position), kFastPng));
}

}  // namespace

PreviewResult buildPreview(const ConversionSource& item, const OutputSettings& settings, double position,
                           const CancelToken& cancel, const MediaFile* stillPreview, PreviewSections sections,
                           const SourceStill* drawnOriginal) {
  dispatchCheckpoint(cancel);
  // The position is the preview position a single frame is taken from. The
  // layers' files come along, so the preview draws and mixes what the export does.
  ConversionSource source = item;
  source.facts.cursor = position;
  PreviewResult result;
  try {
    // A single picture of a video shows the frame it is taken from; when
    // that choice is refused, the original still shows at the position.
    std::optional<std::string> refusal;
    double p = position;
    if (source.facts.kind == SourceKind::video && isImageFormat(settings.format) &&
        !isImageSequence(source.facts, settings)) {
      try {
        p = frameTimeOf(source.facts, settings);
      } catch (const Failure& failure) {
        refusal = failure.what();
      }
    }
    // The original's still is drawn on a thread of its own meanwhile; its
    // failure counts before the output's.
    auto original =
        std::async(std::launch::async, [&] { return originalStill(source, p, stillPreview, drawnOriginal); });
    std::exception_ptr outputFailure;
    if (refusal) {
      outputFailure = std::make_exception_ptr(Failure(*refusal));
    } else {
      try {
        previewOutput(Request{source, settings, p, cancel, sections == PreviewSections::all}, result);
      } catch (const Cancelled&) {
        throw;
      } catch (const std::exception&) {
        outputFailure = std::current_exception();
      }
    }
    result.original = original.get();
    if (result.original && !isStillImage(source.facts)) result.originalAt = p;
    dispatchCheckpoint(cancel);
    if (outputFailure) std::rethrow_exception(outputFailure);
  } catch (const Cancelled&) {
    throw;
  } catch (const std::exception& failure) {
    PreviewResult failed;
    failed.original = std::move(result.original);
    failed.originalAt = result.originalAt;
    failed.error = failure.what();
    return failed;
  }
  return result;
}

}  // namespace corvelo
