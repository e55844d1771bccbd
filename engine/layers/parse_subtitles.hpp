#pragma once
// Reads the cues of a plain SRT or WebVTT file: one cue per block of lines
// separated by blank lines, an optional identifier, a timing line and the
// cue's text. Styles, regions, cue settings and markup are refused, each
// with its own sentence, as is a file of no cues or more than 5000.
#include <string_view>
#include <vector>

#include "engine/layers/layer.hpp"

namespace corvelo {

inline constexpr std::size_t kSubtitleTextLimit = 1'000'000;  // UTF-16 code units
inline constexpr std::size_t kSubtitleCueLimit = 5000;

// `text` is UTF-8 (see subtitleFileText).
std::vector<SubtitleCue> parseSubtitles(std::string_view text);

}  // namespace corvelo
