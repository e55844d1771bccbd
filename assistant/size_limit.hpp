#pragma once
// The size-limit search: the output picture is drawn once and encoded at
// falling qualities until one fits under the byte limit.
#include <optional>

#include <nlohmann/json.hpp>

#include "assistant/request_plan.hpp"
#include "engine/dispatch/conversion.hpp"
#include "engine/settings/output_format.hpp"
#include "engine/settings/output_settings.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

struct SizeLimitTest {
  nlohmann::json patch;  // the change to apply, with "quality" for lossy formats
  double bytes = 0;      // the accepted test encode
  std::optional<double> target;
  int width = 0;
  int height = 0;
  OutputFormat format = OutputFormat::jpg;
  SharedBytes encoded;  // the accepted test encode itself
  int encodes = 0;      // how many encodes the search made
};

// `plan` is a "settings" plan. Tries qualities 95, 85, 75, 60, 45, 25 and 1
// for a lossy format with a limit, else only the settings' own quality; the
// first encode strictly below the limit wins. Cancellation is checked before
// and after every encode. The item's settings are left as they are.
SizeLimitTest fitSizeLimit(const ConversionSource& item, const OutputSettings& settings, const RequestPlan& plan,
                           const CancelToken& cancel);

}  // namespace corvelo
