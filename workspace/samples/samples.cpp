/*
 * Holds the fixed table of built-in samples and turns an entry's id into a checked media file.
 * loadSample finds the entry, lets the caller's fetch function request its address, and passes the
 * answer through a chain of checks; no network work is done here. The inner checks fail with a
 * bare sentence, and loadSample puts the sample's label in front of it. Table order matters,
 * because the panel's grouped JSON is built in one pass over it.
 */
#include "workspace/samples/samples.hpp"

#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "engine/failure.hpp"
#include "workspace/queue/media_types.hpp"
#include "workspace/workspace_state.hpp"

namespace corvelo {
namespace {

constexpr const char* kMaximusAddress = "https://media.tenor.com/are-you-not-entertained-maximus.gif";
constexpr const char* kLimitText = "This file would exceed the 100 MB workspace limit.";

// Drops parameters and ignores case, so "Application/Octet-Stream; x=1" counts too. Without a
// semicolon, find gives npos and substr keeps the whole text.
bool isOctetStream(const std::string& mediaType) {
  std::string essence = mediaType.substr(0, mediaType.find(';'));
  std::transform(essence.begin(), essence.end(), essence.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return essence == "application/octet-stream" || essence == "binary/octet-stream";
}

// The fetch checks, failing with the bare message.
MediaFile fetchChecked(const SampleEntry& sample, std::int64_t budgetLeft, const SampleFetch& fetch) {
  // The smaller cap wins, and a limit of zero or below fails before any request is made.
  const std::int64_t limit = std::min<std::int64_t>(kSourceBudget, budgetLeft);
  if (limit <= 0) throw Failure(kLimitText);
  SampleResponse response;
  try {
    response = fetch(sample, sampleAddress(sample));
  } catch (const SampleRequestFailed&) {
    throw Failure(
        "Could not open this link. Use a direct HTTPS file URL that allows access from other sites, or save the "
        "file and choose it in Corvelo.");
  }
  if (response.status < 200 || response.status > 299) {
    throw Failure("The file host returned HTTP " + std::to_string(response.status) +
                  ". Check the link and try again.");
  }
  // 206 passes the 2xx test above, so it needs a check of its own.
  if (response.status == 206) {
    throw Failure("The link only returned part of the media file. Use a direct link to the complete file.");
  }
  if (!response.body) throw Failure("The link did not return a media file.");
  // Refuses early on the announced length. That length may be absent or wrong, so the body's real
  // size is compared again below.
  if (response.declaredLength && *response.declaredLength > limit) throw Failure(kLimitText);
  // A specific media type decides alone: "text/html" is refused even for music.mp3. Only a
  // missing, empty or octet-stream type falls back to the extension in the table.
  const bool typeAccepted =
      response.mediaType && !response.mediaType->empty() && !isOctetStream(*response.mediaType)
          ? isAcceptedMediaType(*response.mediaType)
          : hasAcceptedExtension(sample.fileName);
  if (!typeAccepted) {
    throw Failure(
        "This link did not return a supported image, audio, or video file. Use a direct link to the file, not a "
        "streaming or web page link.");
  }
  if (static_cast<std::int64_t>(response.body->size()) > limit) throw Failure(kLimitText);
  if (response.body->empty()) throw Failure("The linked file is empty.");
  // Name and type come from the table, not from the answer, so an octet-stream reply for music is
  // still stored as audio/mpeg.
  return MediaFile{sample.fileName, sample.mediaType, response.body, 0};
}

}  // namespace

const std::vector<SampleEntry>& builtInSamples() {
  static const std::vector<SampleEntry> samples{
      {"Video", "big-buck-bunny", "Big Buck Bunny · MP4", "big-buck-bunny.mp4", "video/mp4"},
      {"Video", "city-traffic", "City traffic · MP4", "city-traffic.mp4", "video/mp4"},
      {"Video", "flower", "Flower close-up · MP4", "flower.mp4", "video/mp4"},
      {"Animated GIF", "maximus", "Are You Not Entertained? · Tenor", "are-you-not-entertained-maximus.gif",
       "image/gif"},
      {"Animated GIF", "bouncing-ball", "Bouncing ball · GIF", "bouncing-ball.gif", "image/gif"},
      {"Animated GIF", "rotating-earth", "Rotating Earth · GIF", "rotating-earth.gif", "image/gif"},
      {"Image", "city-portrait", "City portrait · JPEG", "sample-image-2.jpg", "image/jpeg"},
      {"Image", "transparent-badge", "Transparent city badge · PNG", "sample-image-3.png", "image/png"},
      {"Image", "grapefruit", "Grapefruit slice · JPEG", "grapefruit.jpg", "image/jpeg"},
      {"Audio", "music", "Music clip · MP3", "music.mp3", "audio/mpeg"},
      {"Audio", "t-rex-roar", "T. rex roar · MP3", "t-rex-roar.mp3", "audio/mpeg"},
  };
  return samples;
}

nlohmann::json sampleGroupsJson() {
  nlohmann::json groups = nlohmann::json::array();
  for (const SampleEntry& sample : builtInSamples()) {
    // Compares with the last group only, so entries of one group must stand together in the table;
    // a stray one would open a second group of the same name.
    if (groups.empty() || groups.back()["group"] != sample.group) {
      groups.push_back({{"group", sample.group}, {"samples", nlohmann::json::array()}});
    }
    groups.back()["samples"].push_back({{"id", sample.id}, {"label", sample.label}});
  }
  return groups;
}

std::string maximusSampleAddress() {
  const char* configured = std::getenv("CORVELO_MAXIMUS_SAMPLE_URL");
  // An empty variable counts as unset. It is read on every call, not cached.
  return configured && *configured ? configured : kMaximusAddress;
}

std::string sampleAddress(const SampleEntry& sample) {
  if (sample.id == "maximus") return maximusSampleAddress();
  return "/fixtures/" + sample.fileName;
}

MediaFile loadSample(const std::string& id, std::int64_t budgetLeft, const SampleFetch& fetch) {
  const auto& samples = builtInSamples();
  auto sample = std::find_if(samples.begin(), samples.end(), [&](const SampleEntry& s) { return s.id == id; });
  if (sample == samples.end()) throw Failure("Choose a sample file from the list.");
  try {
    // SampleTimedOut passes through fetchChecked uncaught. Its handler must stay ahead of the
    // std::exception one, which would otherwise take it and use the "Could not add" wording.
    return fetchChecked(*sample, budgetLeft, fetch);
  } catch (const SampleTimedOut&) {
    throw Failure("Loading " + sample->label + " took too long. Try again or choose another sample.");
  } catch (const std::exception& error) {
    throw Failure("Could not add " + sample->label + ". " + error.what());
  }
}

}  // namespace corvelo
