/*
 * Builds ready-made source facts and output settings, so that a test spells out only the values it
 * depends on and the rest stay fixed.
 */
#pragma once
// Source facts for the settings tests.
#include "engine/settings/output_settings.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo::test {

inline SourceFacts videoSource(int width, int height, const char* container = "MP4",
                               bool audio = true) {
  SourceFacts facts;
  facts.kind = SourceKind::video;
  facts.inputFormat = container;
  facts.duration = 12.5;
  facts.width = width;
  facts.height = height;
  facts.audio = audio;
  return facts;
}

// Duration stays 0 and audio stays false by default, as the facts of a still image require.
inline SourceFacts stillImage(int width, int height, const char* type = "PNG") {
  SourceFacts facts;
  facts.kind = SourceKind::image;
  facts.inputFormat = type;
  facts.width = width;
  facts.height = height;
  return facts;
}

inline SourceFacts animatedGif(int width, int height, double duration = 4) {
  // Starting from a soundless video keeps the kind "video", which together with "GIF" makes
  // isAnimatedGif() true; only the 12.5 second duration is replaced.
  SourceFacts facts = videoSource(width, height, "GIF", false);
  facts.duration = duration;
  return facts;
}

// Width and height keep their default 0.
inline SourceFacts audioOnly(const char* container = "MP3") {
  SourceFacts facts;
  facts.kind = SourceKind::audio;
  facts.inputFormat = container;
  facts.duration = 30;
  facts.audio = true;
  return facts;
}

// Settings of `format` trimmed to [start, end].
inline OutputSettings trimmed(OutputFormat format, double start, double end) {
  OutputSettings settings;
  settings.format = format;
  settings.start = start;
  settings.end = end;
  return settings;
}

}  // namespace corvelo::test
