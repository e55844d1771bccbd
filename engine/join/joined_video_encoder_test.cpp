/*
 * Checks the order of attempts and the failure sentences with an opener that refuses everything,
 * then opens real encoders and reads the profile and level they wrote. The real encoders are
 * judged by the bytes in their extradata, not by the settings passed in.
 */
#include "engine/join/joined_video_encoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

VideoEncoderSettings canvasSettings(const std::string& format) {
  VideoEncoderSettings settings;
  settings.format = format;
  settings.width = 1280;
  settings.height = 720;
  settings.timeBase = AVRational{1, 90000};
  settings.frameRate = AVRational{30, 1};
  settings.bitrate = 4'000'000;
  settings.globalHeader = true;
  return settings;
}

// Profile, constraint flags and level of the first sequence parameter set in
// an encoder's Annex B header.
std::vector<int> spsProfileAndLevel(const AVCodecContext& context) {
  // The furthest byte read is i + 6: three start code bytes, the NAL header and the three wanted
  // bytes. The bound keeps that inside extradata. A four-byte start code 00 00 00 01 is found too,
  // one position later.
  for (int i = 0; i + 6 < context.extradata_size; ++i) {
    const std::uint8_t* p = context.extradata + i;
    // The low five bits of the NAL header are its type, and 7 is a sequence parameter set: 0x67
    // masked with 0x1F gives 7.
    if (p[0] == 0 && p[1] == 0 && p[2] == 1 && (p[3] & 0x1F) == 7) return {p[4], p[5], p[6]};
  }
  // An empty result makes the callers' size check or at(0) fail the test before a value is read.
  return {};
}

TEST(JoinedVideoEncoder, TriesBaselineForMp4WhenTheUsualSettingsAreRefused) {
  std::vector<bool> attempts;  // whether each attempt asked for Baseline
  // Opens nothing and records what was asked, so attempts shows both the number of calls and their
  // order.
  const auto refuseAll = [&](const VideoEncoderSettings& settings, VideoEncoder::PacketOut) {
    attempts.push_back(settings.baseline);
    return std::unique_ptr<VideoEncoder>();
  };
  struct Case {
    std::string format;
    std::vector<bool> attempts;
    std::string failure;
  };
  for (const Case& c : {Case{"mp4", {false, true}, "This device cannot encode joined MP4 video."},
                        Case{"webm", {false}, "This device cannot encode joined WEBM video."}}) {
    SCOPED_TRACE(c.format);
    attempts.clear();
    try {
      openJoinedVideoEncoder(canvasSettings(c.format), {}, refuseAll);
      ADD_FAILURE() << "an encoder opened";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.what(), c.failure);
    }
    EXPECT_EQ(attempts, c.attempts);
  }
}

TEST(JoinedVideoEncoder, BaselineFallbackWritesBaselineAtLevel40) {
  int attempts = 0;
  const auto refuseTheUsual = [&](const VideoEncoderSettings& settings, VideoEncoder::PacketOut out) {
    ++attempts;
    // Refusing until baseline is set sends the second attempt to the real encoder.
    return settings.baseline ? VideoEncoder::open(settings, std::move(out)) : nullptr;
  };
  const auto encoder = openJoinedVideoEncoder(canvasSettings("mp4"), {}, refuseTheUsual);
  ASSERT_TRUE(encoder);
  EXPECT_EQ(attempts, 2);
  const std::vector<int> sps = spsProfileAndLevel(encoder->context());
  ASSERT_EQ(sps.size(), 3u);
  EXPECT_EQ(sps[0], 66) << "Baseline profile";
  EXPECT_EQ(sps[2], 40) << "level 4.0";

  // The usual open keeps High profile.
  const auto usual = openJoinedVideoEncoder(canvasSettings("mp4"), {});
  ASSERT_TRUE(usual);
  EXPECT_EQ(spsProfileAndLevel(usual->context()).at(0), 100) << "High profile";
}

}  // namespace
}  // namespace corvelo
