#pragma once
// Text handling shared by the request rules: Unicode lower and upper case,
// and the politeness phrase a request may open with. Trimming is
// trimmedText (engine/text/code_points.hpp).
#include <string>
#include <string_view>

namespace corvelo {

std::string lowerCased(std::string_view text);
std::string upperCased(std::string_view text);
// Code points, counting a malformed byte as one.
std::size_t codePointCount(std::string_view text);
// Trimmed and lower-cased, without a leading "can you please" and the like,
// and without one trailing character from `endings` (none when empty).
std::string normalisedRequest(std::string_view text, std::string_view endings);

}  // namespace corvelo
