#pragma once
// The built-in sample media offered in the add panel, and fetching one of
// them with the checks and messages a fetched link gets.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/bytes.hpp"

namespace corvelo {

struct SampleEntry {
  std::string group;  // "Video", "Animated GIF", "Image", "Audio"
  std::string id;
  std::string label;
  std::string fileName;
  std::string mediaType;
};

const std::vector<SampleEntry>& builtInSamples();
// [{group, samples: [{id, label}]}] in the panel's order.
nlohmann::json sampleGroupsJson();

// The one sample kept at an outside image host. CORVELO_MAXIMUS_SAMPLE_URL
// replaces the built-in address.
std::string maximusSampleAddress();
// Where a sample is fetched from: "/fixtures/<file name>", or the outside address.
std::string sampleAddress(const SampleEntry& sample);

// What a fetch of a sample's address answered.
struct SampleResponse {
  int status = 200;
  std::optional<std::string> mediaType;
  std::optional<std::int64_t> declaredLength;
  SharedBytes body;  // null: the answer had no body
};

// The request could not be made at all.
class SampleRequestFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The time limit of 20 seconds ran out.
class SampleTimedOut : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kSampleTimeLimitMs = 20'000;

using SampleFetch = std::function<SampleResponse(const SampleEntry& sample, const std::string& address)>;

// The sample as a file with its name and media type, at most `budgetLeft`
// bytes. Fails with the sentence the message line shows.
MediaFile loadSample(const std::string& id, std::int64_t budgetLeft, const SampleFetch& fetch);

}  // namespace corvelo
