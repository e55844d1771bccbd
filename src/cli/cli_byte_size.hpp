#pragma once
// Sizes typed on the command line: "8MB", "500KB", "1.5MiB", "64KiB" or a
// number of bytes. KB and MB are decimal (1000, 1,000,000), as in the
// assistant's limits; KiB and MiB binary.
#include <cstdint>
#include <optional>
#include <string>

namespace corvelo {

// The whole number of bytes, or nothing when the text is not a positive size.
std::optional<std::int64_t> readByteSize(const std::string& text);

// A size in the decimal units the limits are typed in, rounded up so that
// the text allows it: "312 KB", "8.5 MB".
std::string decimalSizeText(std::int64_t bytes);

}  // namespace corvelo
