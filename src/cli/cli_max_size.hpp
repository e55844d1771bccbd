#pragma once
// "--max-size": the best output the settings allow that is no larger than a
// byte limit. A picture is encoded at falling qualities (the assistant's size
// search); a clip or sound takes its bitrates from its length and the
// container's overhead, is encoded, measured, and encoded again with
// corrected bitrates when it missed.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/dispatch/conversion.hpp"
#include "engine/transcode/cancel_token.hpp"
#include "src/cli/cli_run.hpp"

namespace corvelo {

// At most this many encodes of a clip or sound.
inline constexpr int kMaxSizePasses = 4;

// Fails with a sentence when even the lowest bitrates or quality cannot fit,
// giving the smallest size reachable when it is known.
ConversionResult convertWithinSize(const CommandLineItem& item, std::int64_t limit, const ProgressCallback& progress,
                                   const std::function<void(const std::string&)>& note, const CancelToken& cancel);

}  // namespace corvelo
