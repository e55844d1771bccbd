#pragma once
// Colour words and hexadecimal colours, as the assistant's commands write
// them, turned into the "#rrggbb" form the settings hold.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvelo {

inline constexpr const char* kInvalidColorText = "Use a named color or a hex color like #0055ff.";

// A named colour (any letter case) or "#" with 3, 4, 6 or 8 hexadecimal
// digits (#rgb, #rgba, #rrggbb, #rrggbbaa), surrounding white space allowed.
// The colour must be fully opaque. Answers "#" and six lower-case digits;
// anything else fails with "Use a named color or a hex color like #0055ff.".
std::string parseColor(std::string_view text);

// The colour of a named colour as 0xRRGGBB, for a lower-case name.
std::optional<std::uint32_t> namedColor(std::string_view lowerCaseName);

}  // namespace corvelo
