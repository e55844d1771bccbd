/*
 * Feeds hand-built file openings to recognizeContainer and compares the format it returns, or the
 * absence of one. The helpers at the top write just enough of each format for its signature: tags,
 * frame headers, boxes, EBML elements and packets. Since the whole recogniser is called rather
 * than one predicate, a case also checks that no format tried earlier claims the bytes. Many
 * refused cases differ from an accepted one in a single property, which shows what that property
 * decides.
 */
#include "engine/probe/container_format.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/probe/test_boxes.hpp"

namespace corvelo {
namespace {

using test::box;
using test::concat;
using test::largeBox;

// A plain literal turns into a std::string only up to its first zero byte. Where bytes after a
// zero must be kept, the caller passes a std::string made with an explicit length.
Bytes text(const std::string& value) { return Bytes(value.begin(), value.end()); }

Bytes repeat(const Bytes& part, int times) {
  Bytes joined;
  for (int i = 0; i < times; ++i) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// An ID3v2.4 tag of `size` body bytes, with a footer when asked.
Bytes id3(std::size_t size, bool footer = false) {
  // The size is stored in four bytes of 7 bits each, highest first, and leaves out the 10-byte
  // header and footer. For 300 the bytes are 0, 0, 2, 44, as 2 * 128 + 44 = 300, and the tag takes
  // 310 bytes in all.
  Bytes tag = {'I', 'D', '3', 4, 0, static_cast<std::uint8_t>(footer ? 0x10 : 0),
               static_cast<std::uint8_t>((size >> 21) & 0x7F), static_cast<std::uint8_t>((size >> 14) & 0x7F),
               static_cast<std::uint8_t>((size >> 7) & 0x7F), static_cast<std::uint8_t>(size & 0x7F)};
  tag.resize(tag.size() + size, 0);
  if (footer) {
    // The footer repeats the header with its letters reversed and adds 10 bytes that the size does
    // not count. A reader that ignores the footer flag would land 10 bytes short of what follows.
    const Bytes foot = {'3', 'D', 'I', 4, 0, 0x10, tag[6], tag[7], tag[8], tag[9]};
    tag.insert(tag.end(), foot.begin(), foot.end());
  }
  return tag;
}

// One MPEG audio frame: its four header bytes, then zeros up to `length`.
Bytes mpegFrame(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::size_t length) {
  Bytes frame = {0xFF, b1, b2, b3};
  frame.resize(length, 0);
  return frame;
}
// MPEG-1 layer III, 128 kbit/s: 417 bytes at 44.1 kHz, 384 at 48 kHz.
const Bytes kStereo44k = mpegFrame(0xFB, 0x90, 0x00, 417);
const Bytes kStereo48k = mpegFrame(0xFB, 0x94, 0x00, 384);
// The top two bits of the last header byte are the channel mode: 0xC0 is mono, 0x00 stereo.
// Otherwise this is the same header as kStereo44k.
const Bytes kMono44k = mpegFrame(0xFB, 0x90, 0xC0, 417);

// A layer III frame with a "Xing" or "Info" header after its side information.
Bytes vbrHeaderFrame(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::size_t length, std::size_t at,
                     const std::string& tag) {
  Bytes frame = mpegFrame(b1, b2, b3, length);
  // `at` counts from the start of the frame, so it includes the 4 header bytes, and the frame must
  // be long enough to hold the tag there.
  std::copy(tag.begin(), tag.end(), frame.begin() + static_cast<std::ptrdiff_t>(at));
  return frame;
}

Bytes adtsFrame(int profile, int frequencyIndex, int channels, std::size_t length) {
  // The header takes 7 bytes, with the channel count split 1 + 2 bits and the frame length, header
  // included, split 2 + 8 + 3 bits over three bytes. A length of 200 gives 0, 25 and 0. The layer
  // bits in 0xF1 are 00, a value no MPEG audio layer uses, which keeps these frames apart from
  // MP3.
  Bytes frame = {0xFF, 0xF1,
                 static_cast<std::uint8_t>((profile << 6) | (frequencyIndex << 2) | (channels >> 2)),
                 static_cast<std::uint8_t>(((channels & 3) << 6) | ((length >> 11) & 3)),
                 static_cast<std::uint8_t>((length >> 3) & 0xFF), static_cast<std::uint8_t>(((length & 7) << 5) | 0x1F),
                 0xFC};
  frame.resize(length, 0);
  return frame;
}

// An EBML header; each child is {id bytes, value bytes}.
Bytes ebml(const std::vector<std::pair<Bytes, Bytes>>& children) {
  Bytes content;
  for (const auto& [id, value] : children) {
    content.insert(content.end(), id.begin(), id.end());
    // A one-byte EBML size is the marker bit 0x80 with the value in the other 7 bits. Content must
    // stay below 127 bytes, because 0xFF would mean an unknown size.
    content.push_back(static_cast<std::uint8_t>(0x80 | value.size()));
    content.insert(content.end(), value.begin(), value.end());
  }
  // The header, then the start of the segment that would follow.
  return concat({Bytes{0x1A, 0x45, 0xDF, 0xA3, static_cast<std::uint8_t>(0x80 | content.size())}, content,
                 Bytes{0x18, 0x53, 0x80, 0x67, 0x81, 0x00}});
}
const Bytes kVersion = {0x42, 0x86};
const Bytes kReadVersion = {0x42, 0xF7};
const Bytes kDocType = {0x42, 0x82};
const Bytes kDocTypeVersion = {0x42, 0x87};
const Bytes kOne = {1};

Bytes packets(int period, int count) {
  // Bytes other than the sync byte are 0xFF, so 0x47 occurs only at multiples of the period.
  Bytes stream(static_cast<std::size_t>(period * count), 0xFF);
  for (int i = 0; i < count; ++i) stream[static_cast<std::size_t>(i * period)] = 0x47;
  return stream;
}

struct Case {
  const char* what;
  Bytes bytes;
  std::optional<ContainerFormat> expected;
};

void expectRecognised(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The trace names the case in a failure message, as the cases share one expectation.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(recognizeContainer(c.bytes), c.expected);
  }
}

TEST(ContainerRecognition, IsoBaseMediaFiles) {
  const Bytes mdat = box("mdat", Bytes(16, 0));
  const Bytes moof = box("moof", Bytes(8, 0));
  // An ftyp or styp box decides by its major brand alone, so compatible MP4 brands do not turn a
  // "qt  " file into MP4. Without such a box, a moof or sidx must come within the first ten boxes,
  // behind nothing but emsg, prft and free. Nine free boxes before the moof are therefore accepted
  // and ten are not, while an mdat or an oversized free box ends the search at once.
  expectRecognised({
      {"ftyp isom", concat({box("ftyp", text("isom\0\0\2\0isomavc1")), mdat}), ContainerFormat::Mp4},
      {"styp", box("styp", text("msdh\0\0\0\0msdh")), ContainerFormat::Mp4},
      {"ftyp qt", box("ftyp", text(std::string("qt  \0\0\2\0qt  ", 12))), ContainerFormat::QuickTime},
      {"qt brand with MP4 compatible brands",
       box("ftyp", text(std::string("qt  \0\0\2\0isommp42", 16))), ContainerFormat::QuickTime},
      {"styp qt is neither", box("styp", text(std::string("qt  \0\0\0\0", 8))), std::nullopt},
      {"ftyp cut before its brand", Bytes{0, 0, 0, 20, 'f', 't', 'y', 'p', 'i', 's'}, std::nullopt},
      {"fragment first", moof, ContainerFormat::Mp4},
      {"index first", box("sidx", Bytes(24, 0)), ContainerFormat::Mp4},
      {"fragment after emsg, prft and free",
       concat({box("emsg", Bytes(20, 1)), box("prft", Bytes(12, 0)), box("free", {}), moof}), ContainerFormat::Mp4},
      {"fragment after a 64-bit free box", concat({largeBox("free", Bytes(4, 0)), moof}), ContainerFormat::Mp4},
      {"fragment as tenth box", concat({repeat(box("free", {}), 9), moof}), ContainerFormat::Mp4},
      {"fragment as eleventh box", concat({repeat(box("free", {}), 10), moof}), std::nullopt},
      {"fragment after mdat", concat({mdat, moof}), std::nullopt},
      {"free box larger than the file", concat({box("free", {}, 4096), moof}), std::nullopt},
      {"bare moov", box("moov", Bytes(8, 0)), std::nullopt},
  });
}

TEST(ContainerRecognition, EbmlHeaders) {
  // An element that is absent counts with its default, so an empty header is Matroska. In the last
  // case the header has 4 content bytes, and its doc type claims 8 with only one left, which
  // refuses the whole header.
  expectRecognised({
      {"matroska", ebml({{kVersion, kOne}, {kReadVersion, kOne}, {kDocType, text("matroska")}, {kDocTypeVersion, {4}}}),
       ContainerFormat::Matroska},
      {"webm", ebml({{kVersion, kOne}, {kReadVersion, kOne}, {kDocType, text("webm")}, {kDocTypeVersion, {2}}}),
       ContainerFormat::WebM},
      {"doc type padded with zero bytes", ebml({{kDocType, text(std::string("webm\0\0", 6))}}), ContainerFormat::WebM},
      {"defaults only", ebml({}), ContainerFormat::Matroska},
      {"unknown elements are passed over", ebml({{{0x42, 0xF2}, {4}}, {{0xEC}, {0, 0}}, {kDocType, text("webm")}}),
       ContainerFormat::WebM},
      {"doc type version 5", ebml({{kDocType, text("webm")}, {kDocTypeVersion, {5}}}), std::nullopt},
      {"EBML version 2", ebml({{kVersion, {2}}, {kDocType, text("webm")}}), std::nullopt},
      {"read version 2", ebml({{kReadVersion, {2}}, {kDocType, text("matroska")}}), std::nullopt},
      {"other document type", ebml({{kDocType, text("mka2")}}), std::nullopt},
      {"element running past the header", Bytes{0x1A, 0x45, 0xDF, 0xA3, 0x84, 0x42, 0x82, 0x88, 'w'}, std::nullopt},
  });
}

TEST(ContainerRecognition, SimpleSignatures) {
  // The two tags before the last FLAC case take 40 bytes each, 20 + 20 with the footer and 10 + 30
  // without, so "fLaC" stands at 80. The last case is long enough to reach offsets 188 and 204,
  // and fails because no second sync byte is there.
  expectRecognised({
      {"empty", {}, std::nullopt},
      {"text", text("hello, this is not media at all"), std::nullopt},
      {"playlist", text("#EXTM3U\n#EXT-X-VERSION:3\n"), ContainerFormat::Hls},
      {"RIFF", concat({text("RIFF"), Bytes(4, 0), text("WAVEfmt ")}), ContainerFormat::Wave},
      {"RIFX", concat({text("RIFX"), Bytes(4, 0), text("WAVEfmt ")}), ContainerFormat::Wave},
      {"RF64", concat({text("RF64"), Bytes(4, 0xFF), text("WAVEds64")}), ContainerFormat::Wave},
      {"RIFF AVI", concat({text("RIFF"), Bytes(4, 0), text("AVI LIST")}), std::nullopt},
      {"Ogg", concat({text("OggS"), Bytes(24, 0)}), ContainerFormat::Ogg},
      {"FLAC", concat({text("fLaC"), Bytes(38, 0)}), ContainerFormat::Flac},
      {"FLAC after ID3", concat({id3(100), text("fLaC"), Bytes(38, 0)}), ContainerFormat::Flac},
      {"FLAC after two ID3 tags, one with a footer", concat({id3(20, true), id3(30), text("fLaC")}),
       ContainerFormat::Flac},
      {"TS 188", packets(188, 3), ContainerFormat::MpegTs},
      {"TS 204", packets(204, 3), ContainerFormat::MpegTs},
      {"M2TS 192", concat({Bytes(4, 0), packets(192, 3)}), ContainerFormat::MpegTs},
      {"one sync byte only", concat({Bytes{0x47}, Bytes(400, 0)}), std::nullopt},
  });
}

TEST(ContainerRecognition, MpegAudioFrames) {
  // MPEG-1 stereo has 32 bytes of side information, so the tag belongs at 4 + 32 = 36.
  const Bytes info = vbrHeaderFrame(0xFB, 0x90, 0x00, 417, 36, "Info");
  // MPEG-2 layer III, 64 kbit/s, 22.05 kHz mono: 208 bytes, side information of 9.
  const Bytes xingMono = vbrHeaderFrame(0xF3, 0x80, 0xC0, 208, 13, "Xing");
  // One frame is enough only with a Xing or Info tag at the offset its header implies; 21 would be
  // right for MPEG-1 mono, not for this stereo frame. Otherwise a second frame must follow with
  // the same sample rate and channel mode. In the sample rate case the search moves on to the 44.1
  // kHz frame at 384, but finds only zeros after it.
  expectRecognised({
      {"two frames", concat({kStereo44k, kStereo44k}), ContainerFormat::Mp3},
      {"after ID3", concat({id3(300), kStereo44k, kStereo44k}), ContainerFormat::Mp3},
      {"after junk", concat({Bytes(1000, 0), kStereo44k, kStereo44k}), ContainerFormat::Mp3},
      {"frame beyond the first 4096 bytes", concat({Bytes(4100, 0), kStereo44k, kStereo44k}), std::nullopt},
      {"first frame's sample rate differs", concat({kStereo48k, kStereo44k, Bytes(400, 0)}), std::nullopt},
      {"channel modes differ", concat({kStereo44k, kMono44k}), std::nullopt},
      {"one frame", kStereo44k, std::nullopt},
      {"one frame with Info", info, ContainerFormat::Mp3},
      {"one MPEG-2 mono frame with Xing", xingMono, ContainerFormat::Mp3},
      {"Xing at the wrong place", vbrHeaderFrame(0xFB, 0x90, 0x00, 417, 21, "Xing"), std::nullopt},
  });
}

TEST(ContainerRecognition, AdtsFrames) {
  const Bytes stereo = adtsFrame(1, 4, 2, 200);
  // The second frame may have another length, as in the first case, but must agree in object type,
  // sampling frequency and channels. Unlike MP3, the first frame is not searched for: 10 bytes in
  // front of it are enough to refuse.
  expectRecognised({
      {"two frames", concat({stereo, adtsFrame(1, 4, 2, 150)}), ContainerFormat::Adts},
      {"after ID3", concat({id3(64), stereo, stereo}), ContainerFormat::Adts},
      {"one frame", stereo, std::nullopt},
      {"channel configuration differs", concat({stereo, adtsFrame(1, 4, 1, 200)}), std::nullopt},
      {"sampling frequency differs", concat({stereo, adtsFrame(1, 3, 2, 200)}), std::nullopt},
      {"object type differs", concat({stereo, adtsFrame(0, 4, 2, 200)}), std::nullopt},
      {"not at the start", concat({Bytes(10, 0), stereo, stereo}), std::nullopt},
  });
}

}  // namespace
}  // namespace corvelo
