#pragma once
// What a finished conversion hands back: the output file with its media type,
// and a report of how it went for the codec diagnostics page.
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/bytes.hpp"
#include "engine/probe/media_inspection.hpp"
#include "engine/transcode/output_check.hpp"
#include "engine/transcode/transcode_job.hpp"

namespace corvelo {

struct TranscodeReport {
  TranscodeJob job;
  double sourceDuration = 0;    // seconds, the source's largest track end
  double expectedDuration = 0;  // seconds the output should last
  MediaInspection output;       // the read-back of the output
  DecodeCheck decoded;
  std::int64_t bytes = 0;
  std::int64_t elapsedMs = 0;
};

struct TranscodeResult {
  SharedBytes bytes;
  std::string mimeType;  // "video/mp4", "video/webm", "audio/mp4", "audio/ogg", "audio/wav"
  TranscodeReport report;
};

void to_json(nlohmann::json& json, const TranscodeReport& report);

}  // namespace corvelo
