/*
 * Checks the decoded length against a generated tone and the length check against plain numbers.
 * The tone's expected length comes from a packet count made by ffprobe, so it does not rest on the
 * decoder under test. That whole-file result then serves as the reference for the piecewise and
 * shortened runs.
 */
#include "engine/mp3/mp3_check.hpp"

#include <gtest/gtest.h>

#include "engine/failure.hpp"
#include "engine/probe/test_media.hpp"

namespace corvelo {
namespace {

TEST(Mp3Check, DecodesTheSameLengthHoweverTheBytesAreCut) {
  const test::TestFolder folder;
  // 2 s at 44100 Hz, without an Info frame: every frame holds 1152 samples.
  const Bytes mp3 = test::makeMedia(folder, "tone.mp3",
                                    "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -c:a libmp3lame "
                                    "-b:a 128k -write_xing 0 -id3v2_version 0");
  ASSERT_FALSE(mp3.empty());
  const std::string frames =
      test::ffprobe(folder / "tone.mp3", "stream=nb_read_packets -count_packets")["streams"][0]["nb_read_packets"];
  const double whole = decodedSeconds(mp3);
  EXPECT_NEAR(whole, std::stoi(frames) * 1152 / 44100.0, 1e-9);
  // Single bytes split even the frame headers, 417 is the size of an unpadded frame at these
  // settings, and 4096 spans several frames.
  for (const std::size_t cut : {std::size_t{1}, std::size_t{417}, std::size_t{4096}}) {
    Mp3Decoding decoding;
    for (std::size_t at = 0; at < mp3.size(); at += cut) {
      decoding.add(std::span(mp3).subspan(at, std::min(cut, mp3.size() - at)));
    }
    EXPECT_NEAR(decoding.finish(), whole, 1e-9) << "in pieces of " << cut;
  }

  // Noise decodes to nothing, and a file cut short decodes to less.
  const Bytes noise(20000, 0x5a);
  // A repeated 0x5a never forms the run of set bits that starts an MP3 frame.
  EXPECT_EQ(decodedSeconds(noise), 0.0);
  // The margin of 0.1 s, nearly four frames, leaves room for the frame cut in two.
  EXPECT_NEAR(decodedSeconds(std::span(mp3).first(mp3.size() / 2)), whole / 2, 0.1);
}

TEST(Mp3Check, RefusesNothingOrTheWrongLength) {
  const auto failure = [](double decoded, double expected) {
    try {
      checkMp3Length(decoded, expected);
    } catch (const Failure& failure) {
      return std::string(failure.what());
    }
    return std::string("passed");
  };
  const std::string refused = "Encoded MP3 did not pass independent duration/decode checks.";
  EXPECT_EQ(failure(2.02, 2.0), "passed");
  EXPECT_EQ(failure(1.76, 2.0), "passed");
  // Zero is only 0.1 s away from the expected length, so this reaches the separate test for
  // nothing decoded.
  EXPECT_EQ(failure(0, 0.1), refused);
  EXPECT_EQ(failure(1.7, 2.0), refused);
  EXPECT_EQ(failure(2.3, 2.0), refused);
}

}  // namespace
}  // namespace corvelo
