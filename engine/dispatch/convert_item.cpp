/*
 * Sends one source item to the exporter that fits its kind and the chosen format. convertItem
 * checks for cancellation, validates the layers and then goes through the cases in a fixed order,
 * each returning or refusing: clips from stills and GIFs, MP3, pictures, animated GIF, and last
 * the layered renderer or the plain transcoder. Later cases rely on the earlier ones having
 * returned, so their order matters. Combinations with no exporter throw Failure with a text for
 * the user.
 */
#include "engine/dispatch/convert_item.hpp"

#include "engine/join/join_media.hpp"
#include "engine/failure.hpp"
#include "engine/frames/image_sequence_export.hpp"
#include "engine/gif/gif_export.hpp"
#include "engine/frames/image_sequence_plan.hpp"
#include "engine/icon/icon_export.hpp"
#include "engine/image/still_image_export.hpp"
#include "engine/layers/layer_checks.hpp"
#include "engine/layers/layered_export.hpp"
#include "engine/mp3/encode_mp3.hpp"
#include "engine/settings/bitrate_targets.hpp"
#include "engine/settings/output_geometry.hpp"
#include "engine/transcode/transcoder.hpp"

namespace corvelo {
namespace {

// Layers are drawn or mixed unless switched off.
bool isEnabled(const nlohmann::json& layer) {
  // A missing or non-boolean "enabled" counts as on; only a real false switches the layer off.
  auto enabled = layer.find("enabled");
  return enabled == layer.end() || !enabled->is_boolean() || enabled->get<bool>();
}

std::vector<nlohmann::json> enabledLayers(const OutputSettings& settings) {
  std::vector<nlohmann::json> enabled;
  if (settings.layers) {
    for (const auto& layer : *settings.layers) {
      if (isEnabled(layer)) enabled.push_back(layer);
    }
  }
  return enabled;
}

bool hasAudioLayer(const std::vector<nlohmann::json>& layers) {
  for (const auto& layer : layers) {
    if (layer.value("kind", std::string()) == "audio") return true;
  }
  return false;
}

ConversionResult resultOf(EncodedFile file) {
  ConversionResult result;
  // The size has to be read before the bytes are moved away on the next line.
  result.bytes = static_cast<std::int64_t>(file.bytes.size());
  result.blob = std::make_shared<const Bytes>(std::move(file.bytes));
  result.mimeType = std::move(file.mimeType);
  return result;
}

bool isAnimatedGifSource(const SourceFacts& facts) { return facts.inputFormat == "GIF"; }

// A missing mode, a mode that is not a string and "none" all mean that there is no edit.
bool colorEditActive(const OutputSettings& settings) {
  if (!settings.colorEdit || !settings.colorEdit->is_object()) return false;
  auto mode = settings.colorEdit->find("mode");
  return mode != settings.colorEdit->end() && mode->is_string() && *mode != "none";
}

bool hasPicture(const SourceFacts& facts) { return facts.width > 0 && facts.height > 0; }

// MP3 with layers: the layered sound is rendered to WAV (48 kHz) first, then
// that WAV is encoded as the whole selection.
ConversionResult layeredMp3(const ConversionSource& item, const OutputSettings& settings,
                            const ProgressCallback& progress, const CancelToken& signal) {
  // The WAV holds only the selection, so times start again at 0: a selection from 10 to 25 becomes
  // 0 to 15 for the MP3 step.
  const double d = settings.end - settings.start;
  OutputSettings wavSettings = settings;
  wavSettings.format = OutputFormat::wav;
  wavSettings.audioSampleRate = 48000;
  wavSettings.audioChannels = settings.audioChannels.value_or(2);
  // Rendering fills the first 60 % of the progress and encoding the rest: halfway through each
  // step reports 0.3 and 0.8.
  const ConversionResult wav =
      renderLayeredExport(item, wavSettings, 0, [&](double p) { progress(p * 0.6); }, signal);
  SourceFacts mixed = item.facts;
  // Set even when the source is silent, because the sound now comes from the WAV.
  mixed.audio = true;
  mixed.duration = d;
  mixed.audioRate = 48000;
  OutputSettings mp3Settings = settings;
  mp3Settings.start = 0;
  mp3Settings.end = d;
  // The layers are already mixed into the WAV, so the MP3 step gets none.
  mp3Settings.layers = std::vector<nlohmann::json>();
  Mp3Output mp3 = encodeMp3(mixed, mp3Settings, *wav.blob, [&](double p) { progress(0.6 + p * 0.4); }, signal);
  return {mp3.bytes, mp3.mimeType, static_cast<std::int64_t>(mp3.bytes->size())};
}

// The transcoder's job for the item: sizes and bitrates are worked out before
// any media is read, so a bad size fails at once.
TranscodeJob transcodeJobFor(const ConversionSource& item, const OutputSettings& settings) {
  const SourceFacts& facts = item.facts;
  const std::string format(formatKey(settings.format));
  const bool video = isVideoFormat(settings.format);
  TranscodeJob job;
  job.format = format;
  job.start = settings.start;
  job.end = settings.end;
  // Sources without a picture and audio outputs leave the job's size unset.
  if (hasPicture(facts) && !isAudioFormat(settings.format)) {
    OutputGeometry geometry = outputGeometry(facts, settings);
    job.width = geometry.width;
    job.height = geometry.height;
    job.fit = geometry.fit;
  }
  job.mute = settings.mute;
  job.rotate = 0;
  if (hasPicture(facts) && video) {
    job.videoBitrate = static_cast<double>(videoBitrateFor(facts, settings));
  }
  job.audioBitrate = audioBitrateFor(facts, settings);
  // These two formats use 48 kHz whatever rate the settings ask for.
  if (format == "ogg" || format == "webm") {
    job.audioSampleRate = 48000;
  } else {
    job.audioSampleRate = settings.audioSampleRate;
  }
  job.audioChannels = settings.audioChannels;
  return job;
}

}  // namespace

// Throws instead of returning a flag, so a cancelled conversion gives no result.
void dispatchCheckpoint(const CancelToken& signal) {
  if (signal.cancelled()) throw Cancelled("Cancelled");
}

ConversionResult convertItem(const ConversionSource& item, const OutputSettings& settings,
                             const ProgressCallback& onProgress, const CancelToken& signal) {
  // An empty callback becomes one that does nothing, so the code below can call it unchecked.
  const ProgressCallback progress = onProgress ? onProgress : [](double) {};
  const SourceFacts& facts = item.facts;
  const OutputFormat format = settings.format;

  dispatchCheckpoint(signal);
  // Validation sees switched-off layers too, since they are filtered out only afterwards.
  validateLayers(settings.layers ? *settings.layers : std::vector<nlohmann::json>());
  const std::vector<nlohmann::json> layers = enabledLayers(settings);

  const bool clipFormat = format == OutputFormat::mp4 || format == OutputFormat::webm;
  // Must come before the still image refusal further down, which would otherwise turn away a photo
  // meant for MP4.
  if (clipFormat && (isStillImage(facts) || isAnimatedGifSource(facts))) {
    return encodeVisualClip(item, settings, progress, signal);
  }
  // MP4 and WebM have returned by now, so this refuses what is left for a GIF source, such as MP3.
  if (isAnimatedGifSource(facts) && format != OutputFormat::gif && !isImageFormat(format)) {
    throw Failure("GIF sources can be exported as MP4, WebM, GIF or images.");
  }
  const RenderItem picture{facts, item.file, nullptr, item.layerFiles.get()};
  if (format == OutputFormat::mp3) {
    if (!layers.empty()) return layeredMp3(item, settings, progress, signal);
    Mp3Output mp3 = encodeMp3(facts, settings, item.file.view(), progress, signal);
    return {mp3.bytes, mp3.mimeType, static_cast<std::int64_t>(mp3.bytes->size())};
  }
  const bool pictureFormat = isImageFormat(format) || format == OutputFormat::gif;
  if (pictureFormat && hasAudioLayer(layers)) {
    throw Failure("Audio layers require an audio or video output.");
  }
  if (format == OutputFormat::ico) return resultOf(exportIcon(picture, settings, signal));
  if (isImageFormat(format)) {
    if (isImageSequence(facts, settings)) {
      return resultOf(exportImageSequence(picture, settings, progress, signal));
    }
    return resultOf(exportStillImage(picture, settings, signal));
  }
  if (format == OutputFormat::gif) {
    ConversionResult result = resultOf(exportGif(picture, settings, progress, signal));
    // A cancellation raised late in the export still discards the finished file.
    dispatchCheckpoint(signal);
    return result;
  }
  // Picture formats, GIF and MP3 have returned above, so only the remaining outputs of a video
  // source are refused.
  if (facts.kind == SourceKind::video && colorEditActive(settings)) {
    throw Failure(
        "Color editing currently applies to image outputs. Reset the color edit before exporting "
        "a video.");
  }
  if (!layers.empty()) {
    // Audio outputs have no picture to budget for and pass 0.
    const double bitrate = isVideoFormat(format) ? static_cast<double>(videoBitrateFor(facts, settings)) : 0;
    return renderLayeredExport(item, settings, bitrate, progress, signal);
  }
  // A still gets here only with an audio format and no enabled layer; with layers it was rendered
  // above.
  if (isStillImage(facts)) {
    throw Failure("Choose an image format, or combine selected images into an animation.");
  }

  const TranscodeJob job = transcodeJobFor(item, settings);
  // Checked before transcodeMedia, so a bad job fails without starting the conversion.
  checkTranscodeJob(job);
  // The conversion shares the caller's signal, so raising it stops the
  // running conversion at its next frame.
  TranscodeResult output = transcodeMedia(item.file.bytes, job, {progress, {}, signal});
  dispatchCheckpoint(signal);
  return {output.bytes, output.mimeType, static_cast<std::int64_t>(output.bytes->size())};
}

}  // namespace corvelo
