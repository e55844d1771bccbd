// libFuzzer target for the subtitle reader: any bytes go through the file
// text decoding (UTF-8, UTF-16 with a byte order mark) and the cue parser.
// Built with WEBVTT_HEADER, every input is read as the body of a WebVTT
// file, so the fuzzer spends its time past the header.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/failure.hpp"
#include "engine/layers/parse_subtitles.hpp"
#include "engine/layers/subtitle_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text = corvelo::subtitleFileText(std::span<const std::uint8_t>(data, size));
#ifdef WEBVTT_HEADER
  text = "WEBVTT\n\n" + text;
#endif
  try {
    const auto cues = corvelo::parseSubtitles(text);
    if (cues.empty() || cues.size() > corvelo::kSubtitleCueLimit) __builtin_trap();
    for (const auto& cue : cues) {
      if (!(cue.end > cue.start) || cue.text.empty()) __builtin_trap();
    }
  } catch (const corvelo::Failure&) {
  }
  return 0;
}
