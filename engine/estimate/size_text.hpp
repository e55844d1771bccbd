#pragma once
// Sizes and size changes as the workspace shows them.
#include <optional>
#include <string>

namespace corvelo {

// "0.0 KB" … "1023.9 KB" (÷ 1024, one decimal) below 1,048,576 bytes, then
// "1.00 MB" and up (÷ 1,048,576, two decimals).
std::string formatSize(double bytes);

// "About the same size" within 0.05 %, else "75% smaller" or "1,234.6%
// larger": at most one decimal, rounded half away from zero, with English
// digit grouping. Nothing when `original` is not a finite size above 0 or
// `output` is not a finite size of 0 or more.
std::optional<std::string> describeSizeChange(double original, double output);

}  // namespace corvelo
