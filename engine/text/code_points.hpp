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

// The text without the bidirectional formatting characters (the marks, the
// embeddings, overrides and isolates, U+061C, U+200E-U+200F, U+202A-U+202E,
// U+2066-U+2069), which can make a name display in an order other than its
// own, so that "photo\u202Egnp.exe" shows as "photoexe.png". Other bytes,
// valid UTF-8 or not, are kept as they are.
std::string withoutBidiControls(std::string_view text);

}  // namespace corvelo
