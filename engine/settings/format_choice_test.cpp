/*
 * Checks the format rules with a table of sources and formats, then the file type of outputs and
 * the lookup of formats by key. Encoder capabilities are passed in as plain values, so the results
 * do not depend on the machine running the tests.
 */
#include "engine/settings/format_choice.hpp"

#include <gtest/gtest.h>

#include "engine/settings/output_file_type.hpp"
#include "engine/settings/test_sources.hpp"

namespace corvelo {
namespace {

using test::animatedGif;
using test::audioOnly;
using test::stillImage;
using test::videoSource;

TEST(FormatChoice, FormatsEachSourceMayTake) {
  using F = OutputFormat;
  const EncoderCapabilities all{true, true, true, true};
  // Only the audio encoders are off, which separates the formats that need one from "mp3" and
  // "wav".
  const EncoderCapabilities noAudioCodecs{true, true, false, false};
  // One call of sourceTakesFormat and the answer it must give.
  struct Case {
    const char* name;
    SourceFacts source;
    OutputFormat format;
    bool slideshow;
    EncoderCapabilities encoders;
    bool takes;
  };
  // The still image is asked for "gif" with and without the slideshow flag, and for "wav" with it,
  // to show that the flag opens "gif" and nothing else.
  const Case cases[] = {
      {"video to mp4", videoSource(640, 360), F::mp4, false, all, true},
      {"video to gif", videoSource(640, 360), F::gif, false, all, true},
      {"video to ico", videoSource(640, 360), F::ico, false, all, true},
      {"video with sound to mp3", videoSource(640, 360), F::mp3, false, all, true},
      {"silent video to wav", videoSource(640, 360, "MP4", false), F::wav, false, all, false},
      {"animated GIF to webm", animatedGif(100, 100), F::webm, false, all, true},
      {"animated GIF to mp3", animatedGif(100, 100), F::mp3, false, all, false},
      {"still to webm", stillImage(100, 100), F::webm, false, all, true},
      {"still to gif alone", stillImage(100, 100), F::gif, false, all, false},
      {"still to gif in a slideshow", stillImage(100, 100), F::gif, true, all, true},
      {"still to wav", stillImage(100, 100), F::wav, true, all, false},
      {"audio to ogg", audioOnly(), F::ogg, false, all, true},
      {"audio to png", audioOnly(), F::png, false, all, false},
      {"audio to mp4", audioOnly(), F::mp4, false, all, false},
      {"m4a without AAC", audioOnly(), F::m4a, false, noAudioCodecs, false},
      {"ogg without Opus", audioOnly(), F::ogg, false, noAudioCodecs, false},
      {"mp3 always", audioOnly(), F::mp3, false, noAudioCodecs, true},
      {"wav always", audioOnly(), F::wav, false, noAudioCodecs, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sourceTakesFormat(c.source, c.format, c.slideshow, c.encoders), c.takes) << c.name;
  }
}

// The same settings object is changed step by step, so imageMode stays "sequence" to the end. That
// shows "ico" and "wav" ignoring it, and a still image keeping its own type.
TEST(OutputFileType, ImageSequencesOfVideosAreZipArchives) {
  OutputSettings settings;
  settings.format = OutputFormat::jpg;
  settings.imageMode = "sequence";
  EXPECT_EQ(outputFileType(videoSource(640, 360), settings).mimeType, "application/zip");
  EXPECT_EQ(outputFileType(animatedGif(64, 64), settings).extension, "zip");
  EXPECT_EQ(outputFileType(stillImage(64, 64), settings).mimeType, "image/jpeg");
  settings.format = OutputFormat::ico;
  EXPECT_EQ(outputFileType(videoSource(640, 360), settings).mimeType, "image/vnd.microsoft.icon");
  settings.format = OutputFormat::wav;
  EXPECT_EQ(outputFileType(audioOnly(), settings).extension, "wav");

  // Every key must lead back to its own format, which also catches two rows sharing a key.
  for (const FormatInfo& info : allFormats()) {
    EXPECT_EQ(formatFromKey(info.key), info.format);
  }
  // Keys match exactly: neither another spelling nor capitals are accepted.
  EXPECT_FALSE(formatFromKey("jpeg").has_value());
  EXPECT_FALSE(formatFromKey("MP4").has_value());
}

}  // namespace
}  // namespace corvelo
