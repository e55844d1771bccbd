#pragma once
// The text of a subtitle file as UTF-8: UTF-16 files (told by their byte
// order mark) are converted, and bytes that are not UTF-8 become U+FFFD, as
// a text decoder would make them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvelo {

std::string subtitleFileText(std::span<const std::uint8_t> bytes);

// The length of UTF-8 text counted in UTF-16 code units: characters beyond
// the basic plane count twice.
std::size_t utf16Length(std::string_view utf8);

}  // namespace corvelo
