#pragma once
// UTF-8 text as Unicode code points and back, for rules that count, map or
// cut text by character rather than by byte.
#include <string>
#include <string_view>
#include <vector>

namespace corvelo {

// The code points of UTF-8 text; a byte that starts no valid sequence reads as U+FFFD.
std::vector<char32_t> codePoints(std::string_view text);

std::string utf8Text(const std::vector<char32_t>& points);

// White space as a text trim sees it: the separators, tab to carriage
// return, the next-line character and the byte order mark.
bool isWhiteSpace(char32_t point);

// Without white space at either end.
std::string trimmedText(std::string_view text);

}  // namespace corvelo
