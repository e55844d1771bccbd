/*
 * Sorts an added file into GIF, still image or audio and video by its stated media type and name,
 * then lets the chosen branch check the content and fill in the facts. The audio and video branch
 * may first swap in a copy whose spatial track is hidden, and inspects that copy, so the facts
 * describe the file that is kept. A file that cannot be used leaves through a thrown Failure.
 */
#include "engine/probe/source_probe.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include "engine/failure.hpp"
#include "engine/json_fields.hpp"
#include "engine/probe/image_sources.hpp"
#include "engine/probe/media_inspection.hpp"
#include "engine/probe/stereo_track.hpp"

namespace corvelo {
namespace {

constexpr const char* kStereoNotice =
    "Using the iPhone recording\u2019s stereo audio. Spatial Audio is not included in exports.";

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  // std::tolower is undefined for negative values other than EOF, so the bytes of a UTF-8 name are
  // taken as unsigned char.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool endsWith(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

bool isGif(const MediaFile& file) { return file.mimeType == "image/gif" || endsWith(lowerCase(file.name), ".gif"); }

bool isStillImage(const MediaFile& file) {
  if (file.mimeType.starts_with("image/")) return true;
  const std::string name = lowerCase(file.name);
  for (const std::string_view ending : {".png", ".jpg", ".jpeg", ".webp", ".avif", ".heic", ".heif"}) {
    if (endsWith(name, ending)) return true;
  }
  return false;
}

const TrackInfo* firstTrack(const MediaInspection& inspection, std::string_view type) {
  for (const TrackInfo& track : inspection.tracks) {
    if (track.type == type) return &track;
  }
  return nullptr;
}

// Every track must decode, not only the first video and audio. The HEVC sentence is kept for a
// first video track that is itself the undecodable one; decodable HEVC beside undecodable audio
// gets the general sentence, and so does a file without tracks.
void requireDecodableTracks(const MediaInspection& inspection, const TrackInfo* video) {
  const bool allDecodable = std::all_of(inspection.tracks.begin(), inspection.tracks.end(),
                                        [](const TrackInfo& track) { return track.decodable; });
  if (!inspection.tracks.empty() && allDecodable) return;
  if (video && !video->decodable && video->codec == "hevc") {
    throw Failure(
        "This browser cannot decode this HEVC (H.265) video for editing. Try current Safari on iPhone or Mac, "
        "or use an H.264 copy.");
  }
  throw Failure("This browser cannot decode every track in this file.");
}

ProbedSource probeAudioVideoSource(const MediaFile& original) {
  ProbedSource probed;
  probed.file = preferStereoTrack(original);
  // The bytes are held by shared pointer, so this compares identity, not content: an untouched
  // file comes back with the same pointer.
  if (probed.file.bytes != original.bytes) probed.notice = kStereoNotice;

  const MediaInspection inspection = inspectMedia(probed.file.bytes);
  const TrackInfo* video = firstTrack(inspection, "video");
  const TrackInfo* audio = firstTrack(inspection, "audio");
  // Checked before the tracks, so a file that fails on both counts is refused for its duration.
  if (!std::isfinite(inspection.duration) || !(inspection.duration > 0)) {
    throw Failure("Choose a finite media file.");
  }
  requireDecodableTracks(inspection, video);

  SourceFacts& facts = probed.facts;
  facts.kind = video ? SourceKind::video : SourceKind::audio;
  facts.inputFormat = inspection.inputFormat;
  facts.duration = inspection.duration;
  if (video) {
    facts.width = video->width.value_or(0);
    facts.height = video->height.value_or(0);
    facts.frameRate = video->frameRate;
    facts.videoBitrate = video->bitrate;
  }
  if (audio) {
    facts.audioBitrate = audio->bitrate;
    facts.audioRate = audio->sampleRate;
    facts.audioChannels = audio->channels;
  }
  facts.audio = audio != nullptr;
  return probed;
}

}  // namespace

ProbedSource probeSource(const MediaFile& file, StillProbe still) {
  // GIF has to be asked first: isStillImage accepts any "image/" type and would claim "image/gif"
  // too.
  if (isGif(file)) return probeGifSource(file, still);
  if (isStillImage(file)) return probeStillImageSource(file, still);
  return probeAudioVideoSource(file);
}

nlohmann::json probeFactsJson(const ProbedSource& probed) {
  const SourceFacts& facts = probed.facts;
  nlohmann::json json = {
      {"kind", kindName(facts.kind)},   {"inputFormat", facts.inputFormat}, {"duration", facts.duration},
      {"width", facts.width}, {"height", facts.height},           {"audio", facts.audio},
  };
  putIfPresent(json, "frameRate", facts.frameRate);
  putIfPresent(json, "videoBitrate", facts.videoBitrate);
  putIfPresent(json, "audioBitrate", facts.audioBitrate);
  putIfPresent(json, "audioRate", facts.audioRate);
  putIfPresent(json, "audioChannels", facts.audioChannels);
  putIfPresent(json, "videoFormatNotice", probed.notice);
  return json;
}

}  // namespace corvelo
