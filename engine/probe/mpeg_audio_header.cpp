/*
 * Decodes the fixed bit fields at the start of MPEG audio and ADTS frames and works out how long
 * each frame is, so that the next header can be looked for right behind it. Both readers return
 * nothing for too few bytes, a missing sync pattern or reserved values. The Xing/Info check builds
 * on a header already read, whose version, layer and channel mode tell where to look.
 */
#include "engine/probe/mpeg_audio_header.hpp"

#include "engine/probe/big_endian.hpp"

namespace corvelo {
namespace {

// Bit rates in kbit/s by [table][index]; index 0 (free format) and 15 are not
// usable for finding the next frame.
constexpr int kBitrates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // MPEG-1 layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // MPEG-1 layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // MPEG-1 layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // MPEG-2/2.5 layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // MPEG-2/2.5 layers II, III
};

constexpr int kSampleRates[3][3] = {
    {44100, 48000, 32000},  // MPEG-1
    {22050, 24000, 16000},  // MPEG-2
    {11025, 12000, 8000},   // MPEG-2.5
};

}  // namespace

std::optional<MpegAudioHeader> readMpegAudioHeader(std::span<const std::uint8_t> bytes, std::size_t at) {
  // Testing `at` first keeps the unsigned subtraction from wrapping.
  if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
  const std::uint32_t word = readBe32(bytes, at);
  if ((word >> 21) != 0x7FF) return std::nullopt;
  const unsigned versionBits = (word >> 19) & 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
  const unsigned layerBits = (word >> 17) & 3;    // 0 reserved, 1 III, 2 II, 3 I
  const unsigned bitrateIndex = (word >> 12) & 15;
  const unsigned rateIndex = (word >> 10) & 3;
  // Has to come before the table lookups: rate index 3 would read past a row of kSampleRates, and
  // layer bits 0 would give a layer 4.
  if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
    return std::nullopt;
  }
  MpegAudioHeader header;
  header.layer = static_cast<int>(4 - layerBits);
  header.mpeg1 = versionBits == 3;
  header.sampleRate = kSampleRates[versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2][rateIndex];
  header.channelMode = static_cast<int>((word >> 6) & 3);
  const int table = header.mpeg1 ? header.layer - 1 : (header.layer == 1 ? 3 : 4);
  const std::size_t bitrate = static_cast<std::size_t>(kBitrates[table][bitrateIndex]) * 1000;
  const std::size_t padding = (word >> 9) & 1;
  const auto rate = static_cast<std::size_t>(header.sampleRate);
  if (header.layer == 1) {
    header.frameLength = (12 * bitrate / rate + padding) * 4;
  } else if (header.layer == 3 && !header.mpeg1) {
    // These frames hold 576 samples, half of the 1152 below, hence 72 instead of 144.
    header.frameLength = 72 * bitrate / rate + padding;
  } else {
    // At 128 kbit/s and 44100 Hz this is 144 * 128000 / 44100 = 417 bytes, or 418 with padding.
    header.frameLength = 144 * bitrate / rate + padding;
  }
  return header;
}

bool hasXingOrInfoHeader(std::span<const std::uint8_t> bytes, std::size_t at, const MpegAudioHeader& header) {
  if (header.layer != 3) return false;
  const bool mono = header.channelMode == 3;
  const std::size_t sideInformation = header.mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  const std::size_t offset = 4 + sideInformation;
  if (offset + 4 > header.frameLength) return false;
  return hasCodeAt(bytes, at + offset, "Xing") || hasCodeAt(bytes, at + offset, "Info");
}

std::optional<AdtsHeader> readAdtsHeader(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (at > bytes.size() || bytes.size() - at < 7) return std::nullopt;
  const auto header = bytes.subspan(at, 7);
  // Twelve sync bits, then the MPEG version bit, then a layer of 0.
  if (header[0] != 0xFF || (header[1] & 0xF6) != 0xF0) return std::nullopt;
  const bool protectionAbsent = header[1] & 1;
  AdtsHeader result;
  result.objectType = (header[2] >> 6) + 1;
  result.frequencyIndex = (header[2] >> 2) & 15;
  result.channelConfiguration = ((header[2] & 1) << 2) | (header[3] >> 6);
  // Thirteen bits spread over three bytes: low bits 01, then 0x20 and 0x60 give 2048 + 256 + 3 =
  // 2307.
  result.frameLength = (std::size_t{header[3] & 3u} << 11) | (std::size_t{header[4]} << 3) | (header[5] >> 5);
  if (result.frequencyIndex > 12) return std::nullopt;
  // The header takes 7 bytes, or 9 with its checksum, and the length includes it.
  if (result.frameLength < (protectionAbsent ? 7u : 9u)) return std::nullopt;
  return result;
}

}  // namespace corvelo
