/*
 * Turns a conversion report into JSON, nesting the job, the inspected output with its tracks and
 * the decode check. The job is converted by its own to_json overload, which the JSON library finds
 * by argument type.
 */
#include "engine/transcode/transcode_result.hpp"

#include <nlohmann/json.hpp>

#include "engine/json_fields.hpp"

namespace corvelo {
namespace {

nlohmann::json trackJson(const TrackInfo& track) {
  nlohmann::json json{{"type", track.type}, {"decodable", track.decodable}};
  // Type and decodable are written for each track; the other fields are optional and go through
  // putIfPresent.
  putIfPresent(json, "codec", track.codec);
  putIfPresent(json, "bitrate", track.bitrate);
  putIfPresent(json, "frameRate", track.frameRate);
  putIfPresent(json, "sampleRate", track.sampleRate);
  putIfPresent(json, "channels", track.channels);
  putIfPresent(json, "width", track.width);
  putIfPresent(json, "height", track.height);
  return json;
}

}  // namespace

void to_json(nlohmann::json& json, const TranscodeReport& report) {
  // Starts as an explicit array so that an output without tracks is written as [] and not null.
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
