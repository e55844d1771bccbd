/*
 * Opens a hand-built WAVE file from memory, checks that plain text is refused, and writes another
 * WAVE file into memory to inspect its first bytes. Writing needs its order kept: the stream is
 * described before the header, and the trailer is written before the bytes are taken.
 */
#include "engine/media/memory_io.hpp"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/failure.hpp"

namespace corvelo {
namespace {

// A minimal WAVE file: 0.1 s of 8 kHz mono 16-bit silence.
Bytes tinyWave() {
  // 0.1 s × 8000 samples × 2 bytes each.
  const std::uint32_t dataSize = 1600;
  Bytes bytes;
  auto put = [&](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
  // Low byte first, as RIFF stores numbers: 1600 is 0x640 and becomes 40 06 00 00.
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&](std::uint16_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for the
  // data chunk's header make 36.
  put("RIFF"); put32(36 + dataSize); put("WAVE");
  put("fmt "); put32(16); put16(1); put16(1); put32(8000); put32(16000); put16(2); put16(16);
  put("data"); put32(dataSize);
  bytes.resize(bytes.size() + dataSize, 0);
  return bytes;
}

TEST(MemoryIo, ReadsAContainerFromBytesAndRefusesGarbage) {
  const Bytes wave = tinyWave();
  MemoryInput input(wave, av_find_input_format("wav"));
  ASSERT_EQ(avformat_find_stream_info(input.get(), nullptr) >= 0, true);
  EXPECT_EQ(input->nb_streams, 1u);
  EXPECT_EQ(input->streams[0]->codecpar->sample_rate, 8000);

  const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
  try {
    MemoryInput refused(text, av_find_input_format("wav"));
    FAIL() << "text opened as WAVE";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Input has an unsupported or unrecognizable format.");
  }
}

TEST(MemoryIo, WritesAContainerIntoMemory) {
  MemoryOutput output("wav");
  AVStream* stream = avformat_new_stream(output.get(), nullptr);
  stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
  stream->codecpar->sample_rate = 8000;
  av_channel_layout_default(&stream->codecpar->ch_layout, 1);
  stream->time_base = {1, 8000};
  ASSERT_GE(avformat_write_header(output.get(), nullptr), 0);
  ASSERT_GE(av_write_trailer(output.get()), 0);
  Bytes bytes = output.take();
  // 12 + 24 + 8 bytes of headers, the least a PCM WAVE file has even without samples.
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "WAVE");
}

}  // namespace
}  // namespace corvelo
