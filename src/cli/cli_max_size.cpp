#include "src/cli/cli_max_size.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "assistant/size_limit.hpp"
#include "engine/dispatch/convert_item.hpp"
#include "engine/failure.hpp"
#include "engine/settings/bitrate_targets.hpp"
#include "engine/settings/output_file_type.hpp"
#include "engine/settings/output_format.hpp"
#include "src/cli/cli_byte_size.hpp"

namespace corvelo {
namespace {

// A pass aims a little under the limit, and one that lands between the
// floor and the limit is kept.
constexpr double kAim = 0.95;
constexpr double kFloor = 0.85;

// A still picture: the assistant's search over the quality ladder.
ConversionResult fitPicture(const CommandLineItem& item, std::int64_t limit, const CancelToken& cancel) {
  RequestPlan plan;
  plan.kind = PlanKind::settings;
  plan.patch = {{"format", formatKey(item.settings.format)}};
  // The search keeps an encode strictly below its target; the limit itself is allowed.
  plan.target = static_cast<double>(limit) + 1;
  const SizeLimitTest test = fitSizeLimit(item.source, item.settings, plan, cancel);
  return ConversionResult{test.encoded, std::string(formatInfo(test.format).mimeType),
                          static_cast<std::int64_t>(test.encoded->size())};
}

// The bytes a container adds to its tracks: headers, and an index entry or
// block header for each packet (about 30 video and 50 audio packets a second).
double containerOverhead(OutputFormat format, double seconds, bool video) {
  switch (format) {
    case OutputFormat::mp3: return 0;
    case OutputFormat::webm:
    case OutputFormat::ogg: return 2048 + seconds * ((video ? 30 * 16 : 0) + 50 * 14);
    default: return 2048 + seconds * ((video ? 30 * 12 : 0) + 50 * 8);
  }
}

struct Bitrates {
  double video = 0;  // 0 for a sound
  double audio = 0;  // 0 without sound
};

// The bitrates whose streams and overhead fill `bytes` over `seconds`; the
// sound keeps its own bitrate unless that would take more than a sixth.
Bitrates bitratesFor(double bytes, double seconds, double overhead, bool video, double audioWanted) {
  const double total = std::max(0.0, (bytes - overhead) * 8 / seconds);
  Bitrates rates;
  if (!video) {
    rates.audio = std::clamp(total, kLowestAudioBitrate, kHighestAudioBitrate);
    return rates;
  }
  if (audioWanted > 0) rates.audio = std::clamp(std::min(audioWanted, total / 6), kLowestAudioBitrate, audioWanted);
  rates.video = std::clamp(total - rates.audio, kLowestVideoBitrate, kHighestVideoBitrate);
  return rates;
}

ConversionResult fitByBitrate(const CommandLineItem& item, std::int64_t limit, const ProgressCallback& progress,
                              const std::function<void(const std::string&)>& note, const CancelToken& cancel) {
  const SourceFacts& facts = item.probed.facts;
  const OutputFormat format = item.settings.format;
  const bool video = isVideoFormat(format);
  const bool sound = isAudioFormat(format) || (facts.audio && !item.settings.mute);
  const double seconds = facts.kind == SourceKind::image ? facts.sequenceSeconds.value_or(1)
                                                         : std::max(0.1, item.settings.end - item.settings.start);
  const double overhead = containerOverhead(format, seconds, video);
  const double audioWanted = sound ? std::clamp(audioBitrateFor(facts, item.settings), kLowestAudioBitrate,
                                                kHighestAudioBitrate)
                                   : 0;
  const auto smallestText = [&](double bytes) {
    return "The smallest " + upperFormatKey(format) + " these settings make of this file is about " +
           decimalSizeText(static_cast<std::int64_t>(std::ceil(bytes))) +
           "; allow that with --max-size, or trim, shrink or mute it.";
  };
  const double lowest = overhead + ((video ? kLowestVideoBitrate : 0) + (sound ? kLowestAudioBitrate : 0)) * seconds / 8;
  if (lowest > static_cast<double>(limit)) throw Failure(smallestText(lowest));

  Bitrates rates = bitratesFor(kAim * static_cast<double>(limit), seconds, overhead, video, audioWanted);
  const double aim = kAim * static_cast<double>(limit);
  // The bitrate being fitted (the video's, or the sound's for a sound) and
  // the sizes it made. Size grows nearly in a line with it: after one encode
  // the size is scaled, after two the line through the last two is followed.
  double& fitted = video ? rates.video : rates.audio;
  const double lowestFitted = video ? kLowestVideoBitrate : kLowestAudioBitrate;
  const double highestFitted = video ? kHighestVideoBitrate : kHighestAudioBitrate;
  std::vector<std::pair<double, double>> made;
  std::optional<ConversionResult> best;
  for (int pass = 1; pass <= kMaxSizePasses; ++pass) {
    note("pass " + std::to_string(pass) + " of " + std::to_string(kMaxSizePasses));
    OutputSettings settings = item.settings;
    if (video) {
      settings.videoBitrateMode = "custom";
      settings.videoBitrate = std::round(rates.video);
    }
    if (sound) settings.audioBitrate = std::round(rates.audio);
    ConversionResult result = convertItem(item.source, settings, progress, cancel);
    const double size = static_cast<double>(result.bytes);
    const bool fits = result.bytes <= limit;
    if (fits && (!best || result.bytes > best->bytes)) best = result;
    const bool atLowest = fitted <= lowestFitted && (!video || !sound || rates.audio <= kLowestAudioBitrate);
    if ((fits && size >= kFloor * static_cast<double>(limit)) || (fits && fitted >= highestFitted)) break;
    if (!fits && atLowest) throw Failure(smallestText(size));
    made.emplace_back(fitted, size);
    double next = fitted * aim / size;
    if (made.size() >= 2) {
      const auto [r1, s1] = made[made.size() - 2];
      const auto [r2, s2] = made.back();
      if (r2 != r1 && (s2 - s1) / (r2 - r1) > 0) next = r2 + (aim - s2) * (r2 - r1) / (s2 - s1);
    }
    if (!fits && fitted <= lowestFitted && video && sound) {
      // Past the video's floor, the sound gives way; the sizes so far were
      // made with more sound and no longer predict the next.
      rates.audio = std::max(kLowestAudioBitrate, rates.audio / 2);
      made.clear();
    }
    fitted = std::clamp(next, lowestFitted, highestFitted);
  }
  if (!best) {
    throw Failure("The " + upperFormatKey(format) + " stayed over " + decimalSizeText(limit) + " after " +
                  std::to_string(kMaxSizePasses) + " encodes; allow a little more with --max-size, or trim or shrink it.");
  }
  return *best;
}

}  // namespace

ConversionResult convertWithinSize(const CommandLineItem& item, std::int64_t limit, const ProgressCallback& progress,
                                   const std::function<void(const std::string&)>& note, const CancelToken& cancel) {
  const OutputFormat format = item.settings.format;
  const bool sequence = outputFileType(item.probed.facts, item.settings).extension == "zip";
  if (!sequence && (format == OutputFormat::jpg || format == OutputFormat::png || format == OutputFormat::webp ||
                    format == OutputFormat::avif)) {
    return fitPicture(item, limit, cancel);
  }
  if (!sequence && (isVideoFormat(format) || format == OutputFormat::m4a || format == OutputFormat::ogg ||
                    format == OutputFormat::mp3)) {
    return fitByBitrate(item, limit, progress, note, cancel);
  }
  // The other outputs have no bitrate or quality to lower: one encode, kept
  // when it fits.
  ConversionResult result = convertItem(item.source, item.settings, progress, cancel);
  if (result.bytes > limit) {
    std::string kind(outputFileType(item.probed.facts, item.settings).extension);
    for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    throw Failure("This " + kind + " output is " +
                  decimalSizeText(result.bytes) + ", over " + decimalSizeText(limit) +
                  "; --max-size fits MP4, WebM, M4A, Ogg, MP3, JPG, PNG, WebP and AVIF outputs.");
  }
  return result;
}

}  // namespace corvelo
