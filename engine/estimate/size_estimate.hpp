#pragma once
// An output size estimate: a byte range and the sentence that says how it
// was obtained, shown beside the size.
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace corvelo {

struct SizeEstimate {
  double low = 0;   // bytes; equal to `high` for a single figure, may be fractional when measured
  double high = 0;
  std::string method;
  bool operator==(const SizeEstimate&) const = default;
};

// The method sentences, word for word. kMeasuredSectionsMethod holds "{n}"
// for the number of sections (see measuredSectionsMethod).
inline constexpr const char* kWavMethod = "PCM 16-bit audio · calculated samples plus WAV header overhead";
inline constexpr const char* kAudioBitrateMethod = "Target audio bitrate · approximate; encoder and container affect size";
inline constexpr const char* kVideoBitrateMethod = "Target bitrate · approximate; content and encoder affect size";
inline constexpr const char* kFullClipMethod = "Measured full short-clip preview · approximate until exported";
inline constexpr const char* kMeasuredSectionsMethod =
    "Measured {n} encoded sections · approximate; scene complexity varies";
inline constexpr const char* kStillVideoMethod = "Encoded still-image video · exact";
inline constexpr const char* kIconMethod = "Encoded icon bundle · exact";
inline constexpr const char* kImageMethod = "Encoded image · exact";
inline constexpr const char* kSelectedFrameMethod = "Encoded selected frame · exact for this frame";
inline constexpr const char* kSequenceMethod =
    "Sampled frame × frame count · estimated image sequence, excluding ZIP overhead";
inline constexpr const char* kAudioExactMethod = "Encoded audio · exact";
inline constexpr const char* kAudioSectionMethod = "Measured five-second audio section · approximate";
inline constexpr const char* kCombinedMethod = "Encoded combined file · exact";

// "Measured 3 encoded sections · approximate; scene complexity varies".
std::string measuredSectionsMethod(int sections);

// A single figure: `low` and `high` both `bytes`.
SizeEstimate singleEstimate(double bytes, std::string method);

// {"low", "high", "method"}, as items carry it.
void to_json(nlohmann::json& json, const SizeEstimate& estimate);

}  // namespace corvelo
