// The byte signatures by which each container is recognised.
#include <string_view>

#include "engine/probe/big_endian.hpp"
#include "engine/probe/container_format.hpp"
#include "engine/probe/id3v2_tag.hpp"
#include "engine/probe/mpeg_audio_header.hpp"

namespace corvelo {
namespace {

// Brands are four characters, so the two trailing spaces belong to the comparison.
constexpr std::string_view kQuickTimeBrand = "qt  ";

// The type follows the box's 32-bit size, hence offset 4. The size itself is not checked here.
bool startsWithFileTypeBox(std::span<const std::uint8_t> bytes) {
  return hasCodeAt(bytes, 4, "ftyp") || hasCodeAt(bytes, 4, "styp");
}

// A fragmented stream may open with a segment index or a fragment, possibly
// after event messages, producer times and padding.
bool opensWithFragment(std::span<const std::uint8_t> bytes) {
  constexpr int kBoxesLookedAt = 10;
  std::uint64_t position = 0;
  // The condition keeps the 8 bytes of size and type within the data before they are read.
  for (int count = 0; count < kBoxesLookedAt && position + 8 <= bytes.size(); ++count) {
    if (hasCodeAt(bytes, position + 4, "moof") || hasCodeAt(bytes, position + 4, "sidx")) return true;
    const bool skippable = hasCodeAt(bytes, position + 4, "emsg") || hasCodeAt(bytes, position + 4, "prft") ||
                           hasCodeAt(bytes, position + 4, "free");
    // Any other type, such as mdat or moov, ends the search, so a fragment further on does not
    // count.
    if (!skippable) return false;
    std::uint64_t size = readBe32(bytes, position);
    std::uint64_t header = 8;
    if (size == 1) {
      if (position + 16 > bytes.size()) return false;
      // Size 1 means that the real size is in the 8 bytes after the type. A free box with 4 bytes
      // of content then has a size of 20, and the next box starts 20 bytes on.
      size = readBe64(bytes, position + 8);
      header = 16;
    }
    // The lower bound makes each round move forward and also refuses size 0, a box running to the
    // end with nothing after it. The upper bound keeps `position` within the data, so the
    // subtraction here cannot wrap in the next round.
    if (size < header || size > bytes.size() - position) return false;
    position += size;
  }
  return false;
}

}  // namespace

bool looksLikeHlsPlaylist(std::span<const std::uint8_t> bytes) { return hasCodeAt(bytes, 0, "#EXTM3U"); }

bool looksLikeMp4(std::span<const std::uint8_t> bytes) {
  if (startsWithFileTypeBox(bytes)) {
    // The brand fills bytes 8 to 11. With fewer than 12 bytes it cannot be told from QuickTime's,
    // so the answer is no rather than MP4.
    return bytes.size() >= 12 && !hasCodeAt(bytes, 8, kQuickTimeBrand);
  }
  return opensWithFragment(bytes);
}

bool looksLikeQuickTime(std::span<const std::uint8_t> bytes) {
  // Only ftyp counts here, so a styp box with the QuickTime brand is neither MP4 nor QuickTime.
  return hasCodeAt(bytes, 4, "ftyp") && hasCodeAt(bytes, 8, kQuickTimeBrand);
}

bool looksLikeWave(std::span<const std::uint8_t> bytes) {
  // Bytes 4 to 7 hold the size and are passed over. The form type at 8 is needed too, since AVI
  // files also begin with "RIFF".
  const bool riff = hasCodeAt(bytes, 0, "RIFF") || hasCodeAt(bytes, 0, "RIFX") || hasCodeAt(bytes, 0, "RF64");
  return riff && hasCodeAt(bytes, 8, "WAVE");
}

bool looksLikeOgg(std::span<const std::uint8_t> bytes) { return hasCodeAt(bytes, 0, "OggS"); }

bool looksLikeFlac(std::span<const std::uint8_t> bytes) { return hasCodeAt(bytes, skipId3v2Tags(bytes), "fLaC"); }

bool looksLikeMp3(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kSearchedBytes = 4096;
  const std::size_t start = skipId3v2Tags(bytes);
  // The limit applies to where the first frame starts, counted from the end of the tags; the frame
  // after it may lie beyond.
  for (std::size_t at = start; at < start + kSearchedBytes && at < bytes.size(); ++at) {
    const auto header = readMpegAudioHeader(bytes, at);
    if (!header) continue;
    if (hasXingOrInfoHeader(bytes, at, *header)) return true;
    const auto next = readMpegAudioHeader(bytes, at + header->frameLength);
    // A few stray bytes can pass for a frame header, so a second one must stand exactly where the
    // first frame ends and agree with it. The bit rate is left out of the comparison because it
    // may change from frame to frame.
    if (next && next->channelMode == header->channelMode && next->sampleRate == header->sampleRate) return true;
  }
  return false;
}

bool looksLikeAdts(std::span<const std::uint8_t> bytes) {
  const std::size_t start = skipId3v2Tags(bytes);
  // The first frame must stand right behind the tags; there is no search as there is for MP3.
  const auto first = readAdtsHeader(bytes, start);
  if (!first) return false;
  const auto second = readAdtsHeader(bytes, start + first->frameLength);
  return second && second->objectType == first->objectType && second->frequencyIndex == first->frequencyIndex &&
         second->channelConfiguration == first->channelConfiguration;
}

bool looksLikeMpegTs(std::span<const std::uint8_t> bytes) {
  constexpr std::uint8_t kSync = 0x47;
  auto syncAt = [&](std::size_t at) { return at < bytes.size() && bytes[at] == kSync; };
  // Plain packets repeat every 188 bytes, or every 204 with 16 bytes of error correction. M2TS
  // puts 4 bytes before each packet, so its sync bytes fall at 4 and 4 + 192 = 196.
  return (syncAt(0) && (syncAt(188) || syncAt(204))) || (syncAt(4) && syncAt(196));
}

}  // namespace corvelo
