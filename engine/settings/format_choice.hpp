#pragma once
// Which output formats a source may take.
#include "engine/settings/encoder_capabilities.hpp"
#include "engine/settings/output_format.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo {

// Whether `format` suits this source:
// - a video (animated GIFs included) takes video formats, "gif" and image
//   formats, and audio formats when it has sound (an animated GIF has none);
// - a still image takes video formats and image formats, and "gif" only as
//   part of a slideshow of two or more still images (`inStillSlideshow`);
// - an audio-only source takes audio formats.
// Of the audio formats, "m4a" needs the AAC encoder and "ogg" the Opus
// encoder; "mp3" and "wav" are always offered.
bool sourceTakesFormat(const SourceFacts& item, OutputFormat format, bool inStillSlideshow,
                       const EncoderCapabilities& encoders);

}  // namespace corvelo
