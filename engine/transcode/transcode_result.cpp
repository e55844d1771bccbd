#include "engine/transcode/transcode_result.hpp"

#include <nlohmann/json.hpp>

namespace corvelo {
namespace {

nlohmann::json trackJson(const TrackInfo& track) {
  nlohmann::json json{{"type", track.type}, {"decodable", track.decodable}};
  auto put = [&](const char* name, const auto& value) {
    if (value) json[name] = *value;
  };
  put("codec", track.codec);
  put("bitrate", track.bitrate);
  put("frameRate", track.frameRate);
  put("sampleRate", track.sampleRate);
  put("channels", track.channels);
  put("width", track.width);
  put("height", track.height);
  return json;
}

}  // namespace

void to_json(nlohmann::json& json, const TranscodeReport& report) {
  nlohmann::json tracks = nlohmann::json::array();
  for (const TrackInfo& track : report.output.tracks) tracks.push_back(trackJson(track));
  json = nlohmann::json{
      {"job", report.job},
      {"sourceDuration", report.sourceDuration},
      {"expectedDuration", report.expectedDuration},
      {"output", {{"inputFormat", report.output.inputFormat}, {"duration", report.output.duration}, {"tracks", tracks}}},
      {"decoded", {{"videoDecoded", report.decoded.videoDecoded}, {"audioDecoded", report.decoded.audioDecoded}}},
      {"bytes", report.bytes},
      {"elapsedMs", report.elapsedMs},
  };
}

}  // namespace corvelo
