#pragma once
// The built-in request rules: a GIF meme with its captions, a lighting boost,
// a background removal, a generative edit, or export settings. Patterns run
// on RE2, in time linear in the request whatever it holds.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/request_plan.hpp"

namespace corvelo {

// First match wins; never fails.
RequestPlan interpretRequest(std::string_view text);

// The captions of a meme request, or nothing when the text is not one or its
// captions break the caption rules (1–4, non-empty, at most 180 characters,
// no control characters but tab).
std::optional<std::vector<std::string>> memeCaptionsOf(std::string_view text);

// "250,000": English digit grouping, as the log writes byte counts; a
// fraction keeps up to three digits.
std::string groupedNumber(double value);

// The processing-log sentence for a plan the rules produced.
std::string ruleMatchNote(const RequestPlan& plan);

}  // namespace corvelo
