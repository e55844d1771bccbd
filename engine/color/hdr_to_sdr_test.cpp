/*
 * Makes test clips with ffmpeg, runs them through the engine's conversion and compares the first
 * picture of each result with the SDR pattern the clip was made from. Clips go through the
 * engine's own probe into a ConversionSource, then through convertItem, and ffmpeg decodes the
 * result so that the check does not rely on the engine's decoder. HDR results are held to a mean
 * difference per channel, while SDR frames must match swscale byte for byte. The signal test needs
 * no media: it fills in stream headers in memory and checks what is detected and which tags the
 * output gets.
 */
#include "engine/color/hdr_to_sdr.hpp"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/dovi_meta.h>
}

#include <array>
#include <cstdlib>
#include <string>

#include "engine/color/hdr_signal.hpp"
#include "engine/dispatch/convert_item.hpp"
#include "engine/image/video_frame.hpp"
#include "engine/media/memory_io.hpp"
#include "engine/probe/source_probe.hpp"
#include "engine/probe/test_media.hpp"
#include "engine/settings/default_settings.hpp"

namespace corvelo {
namespace {

using test::TestFolder;

// One second of a moving pattern, 25 frames of 320 × 240. The clip makers here start from it, so
// their first frames show the same picture, and the sizes written out in the tests (320 × 240, 160
// × 120) depend on it.
constexpr const char* kPicture = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1";

// The known SDR picture, as the clips below were made from it.
Bytes sdrPicture(const TestFolder& folder) {
  // Raw rgb24 has no header, so the file is 320 × 240 × 3 = 230400 bytes and byte i belongs to
  // channel i % 3.
  return test::makeMedia(folder, "sdr.rgb", std::string(kPicture) + " -frames:v 1 -f rawvideo -pix_fmt rgb24");
}

// The SDR picture carried in 10-bit HEVC with BT.2020 primaries and
// `transfer`. zscale starts from its RGB pixels: testsrc2's own YUV is
// BT.601, and read as BT.709 it would shift every colour by some 25 levels
// before any conversion of ours.
Bytes hdrClip(const TestFolder& folder, const std::string& transfer) {
  // The one name serves as file name, zscale transfer and x265 tag, so it must be spelled in a way
  // both tools accept. The x265 parameters write the colour description into the HEVC stream
  // itself.
  return test::makeMedia(folder, transfer + ".mp4",
                         std::string(kPicture) + " -vf format=rgb24,zscale=t=" + transfer +
                             ":p=bt2020:m=bt2020nc:tin=bt709:pin=bt709,format=yuv420p10le"
                             " -c:v libx265 -x265-params log-level=error:colorprim=bt2020:transfer=" +
                             transfer + ":colormatrix=bt2020nc");
}

// The first picture of a file as ffmpeg decodes it, 8-bit RGB.
Bytes firstPictureRgb(const TestFolder& folder, const Bytes& file) {
  // The fixed name is overwritten by each call. It has no extension, so ffmpeg recognises the
  // container from the content, and PNG, JPEG and video results can share this path.
  test::writeBytes(folder / "decoded-source", file);
  // No tone conversion is asked for, so an HDR clip comes out with its HDR code values read as
  // SDR.
  const std::string raw = test::runOutput("ffmpeg -nostdin -v error -i '" + folder / "decoded-source" +
                                          "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  return Bytes(raw.begin(), raw.end());
}

// The mean difference of each of R, G and B, in levels of 255.
std::array<double, 3> meanDifference(const Bytes& a, const Bytes& b) {
  // Absolute differences keep a too bright pixel from cancelling a too dark one. With red values
  // 10 and 30 against 20 and 30, the red sum is 10 and the mean over two pixels is 5. The divisor
  // comes from `a`, so the decoded picture goes first: if it is empty, 0 / 0 gives NaN, which
  // fails the limit checks.
  std::array<double, 3> sums{};
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) sums[i % 3] += std::abs(int(a[i]) - int(b[i]));
  for (double& sum : sums) sum /= static_cast<double>(a.size() / 3);
  return sums;
}

// The facts come from the real probe rather than being written by hand, so a wrong probe result
// shows up in these tests too. No layer files are attached.
ConversionSource sourceOf(const Bytes& clip) {
  const ProbedSource probed = probeSource(test::mediaFile("clip.mp4", clip, "video/mp4"));
  return ConversionSource{probed.facts, probed.file};
}

// Time 0 selects the same moment that sdrPicture and firstPictureRgb take. Any other time would
// compare two different frames of the moving pattern.
OutputSettings settingsFor(const ConversionSource& item, OutputFormat format) {
  OutputSettings settings = settingsForNewItem(item.facts, std::nullopt).settings;
  settings.format = format;
  settings.frameTime = 0;
  return settings;
}

// Covers both HDR transfers, arib-std-b67 (HLG) and smpte2084 (PQ), against two still formats and
// two clip formats.
TEST(HdrToSdr, HlgAndPqClipsComeOutAsTheSdrPictureTheyWereMadeFrom) {
  TestFolder folder;
  const Bytes sdr = sdrPicture(folder);
  // A failed ffmpeg run would leave nothing to compare with, so the test stops here.
  ASSERT_EQ(sdr.size(), 320u * 240u * 3u);
  struct Case {
    OutputFormat format;
    double limit;  // mean difference per channel
  };
  // The limits lie well below the 60 levels that the unconverted clip must exceed in red, so an
  // output that skipped the conversion cannot pass.
  const Case cases[] = {{OutputFormat::png, 30}, {OutputFormat::jpg, 30}, {OutputFormat::mp4, 32},
                        {OutputFormat::webm, 32}};
  for (const std::string transfer : {"arib-std-b67", "smpte2084"}) {
    const Bytes clip = hdrClip(folder, transfer);
    ASSERT_FALSE(clip.empty()) << transfer;
    const ConversionSource item = sourceOf(clip);
    // Drawn as if it were SDR, the picture is far off (about 90 levels).
    EXPECT_GT(meanDifference(firstPictureRgb(folder, clip), sdr)[0], 60) << transfer;
    for (const Case& c : cases) {
      const ConversionResult result = convertItem(item, settingsFor(item, c.format));
      const std::array<double, 3> off = meanDifference(firstPictureRgb(folder, *result.blob), sdr);
      for (int channel = 0; channel < 3; ++channel) {
        EXPECT_LE(off[channel], c.limit) << transfer << " to " << result.mimeType << ", channel " << channel;
      }
      // Right pixels are not enough for a clip: players follow its tags, and SDR pixels still
      // marked as HDR would be shown wrongly. The pixel format shows that the 10-bit source became
      // 8-bit.
      if (c.format == OutputFormat::mp4 || c.format == OutputFormat::webm) {
        const auto stream = test::probe(folder, *result.blob)["streams"][0];
        EXPECT_EQ(stream["pix_fmt"], "yuv420p") << transfer;
        EXPECT_EQ(stream["color_primaries"], "bt709") << transfer << " to " << result.mimeType;
        EXPECT_EQ(stream["color_transfer"], "bt709") << transfer << " to " << result.mimeType;
        EXPECT_EQ(stream["color_space"], "bt709") << transfer << " to " << result.mimeType;
      }
    }
  }
}

// Resizing and colour conversion happen in one run here, so a fault that appears only when both
// are active is caught.
TEST(HdrToSdr, ShrinksWhileConvertingAndKeepsTheColours) {
  TestFolder folder;
  const Bytes clip = hdrClip(folder, "arib-std-b67");
  ASSERT_FALSE(clip.empty());
  const ConversionSource item = sourceOf(clip);
  OutputSettings settings = settingsFor(item, OutputFormat::mp4);
  settings.resizeMode = "width";
  // Only the width is given; the height follows from the 4:3 picture, 160 × 240 / 320 = 120, which
  // is the size of the reference below.
  settings.width = 160;
  const ConversionResult result = convertItem(item, settings);
  const Bytes small = test::makeMedia(folder, "sdr-small.rgb",
                                      std::string(kPicture) + " -vf scale=160:120 -frames:v 1 -f rawvideo -pix_fmt rgb24");
  const Bytes converted = firstPictureRgb(folder, *result.blob);
  // meanDifference stops at the shorter buffer, so a wrong output size has to be caught before it.
  ASSERT_EQ(converted.size(), small.size());
  for (const double off : meanDifference(converted, small)) EXPECT_LE(off, 32);
}

// `clip` (HEVC) remuxed into MP4 with a Dolby Vision profile 8 record whose
// base layer is compatible with `compatibility`.
Bytes withDolbyVisionRecord(const TestFolder& folder, const Bytes& clip, int compatibility) {
  // Packets are copied without decoding; only the container around them gains the record. Each
  // checked failure gives empty bytes, which the caller must test for.
  MemoryInput input(clip, nullptr);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return {};
  const AVStream& source = *input->streams[0];
  const std::string path = folder / "dolby-vision.mp4";
  AVFormatContext* made = nullptr;
  if (avformat_alloc_output_context2(&made, nullptr, "mp4", path.c_str()) < 0) return {};
  OutputFormatContextPtr output(made);
  // Without this level the MP4 muxer leaves the Dolby Vision record out of the file.
  output->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;  // the record's box
  AVStream* stream = avformat_new_stream(output.get(), nullptr);
  if (!stream || avcodec_parameters_copy(stream->codecpar, source.codecpar) < 0) return {};
  // Zero lets the MP4 muxer choose the codec tag itself.
  stream->codecpar->codec_tag = 0;
  // Only a wish: writing the header may replace it, which is why the packets are rescaled to the
  // stream's time base as it stands afterwards.
  stream->time_base = source.time_base;
  std::size_t size = 0;
  // The record comes zeroed, so fields not set below, such as the enhancement layer flag, read as
  // absent. It must come from FFmpeg's allocator because the stream takes it over.
  AVDOVIDecoderConfigurationRecord* record = av_dovi_alloc(&size);
  if (!record) return {};
  record->dv_version_major = 1;
  record->dv_profile = 8;
  record->dv_level = 4;
  record->rpu_present_flag = 1;
  record->bl_present_flag = 1;
  record->dv_bl_signal_compatibility_id = static_cast<std::uint8_t>(compatibility);
  // Once this succeeds the stream owns the record, so it is not freed here.
  if (av_stream_add_side_data(stream, AV_PKT_DATA_DOVI_CONF, reinterpret_cast<std::uint8_t*>(record), size) < 0) {
    return {};
  }
  if (avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return {};
  bool written = avformat_write_header(output.get(), nullptr) >= 0;
  PacketPtr packet = makePacket();
  while (written && av_read_frame(input.get(), packet.get()) >= 0) {
    av_packet_rescale_ts(packet.get(), source.time_base, stream->time_base);
    packet->stream_index = 0;
    // The call takes over the packet's data and leaves the packet blank, so the loop can read into
    // it again without an unref.
    written = av_interleaved_write_frame(output.get(), packet.get()) >= 0;
  }
  written = written && av_write_trailer(output.get()) >= 0;
  // Closing flushes what is still buffered; reading the file before this could miss its end, where
  // the trailer is.
  avio_closep(&output->pb);
  return written ? test::readBytes(path) : Bytes{};
}

TEST(HdrToSdr, ConvertsDolbyVisionThroughItsHlgBaseLayer) {
  TestFolder folder;
  const Bytes sdr = sdrPicture(folder);
  // The HEVC stream itself names the BT.2020 SDR transfer, with no HLG in an
  // alternative-transfer message either: only the record tells HLG.
  const Bytes plain = test::makeMedia(folder, "untagged.mp4",
                                      std::string(kPicture) +
                                          " -vf format=rgb24,zscale=t=arib-std-b67:p=bt2020:m=bt2020nc:tin=bt709:pin=bt709"
                                          ",format=yuv420p10le -color_trc bt2020-10 -c:v libx265"
                                          " -x265-params log-level=error:colorprim=bt2020:transfer=bt2020-10:colormatrix=bt2020nc");
  ASSERT_FALSE(plain.empty());
  // Compatibility 4 is the HLG base, as in the table of the signal test below.
  const Bytes clip = withDolbyVisionRecord(folder, plain, 4);
  ASSERT_FALSE(clip.empty());
  test::writeBytes(folder / "dv.mp4", clip);
  const std::string streams = test::runOutput("ffprobe -v error -show_streams '" + folder / "dv.mp4" + "'");
  // These two checks guard the test's own clip: the record must be there and the stream must still
  // claim an SDR transfer, or the conversion could succeed for another reason.
  ASSERT_NE(streams.find("DOVI"), std::string::npos);
  ASSERT_NE(streams.find("color_transfer=bt2020-10"), std::string::npos);
  const ConversionSource item = sourceOf(clip);
  // One still and one clip, so that both ways of drawing the frames meet the record.
  for (const OutputFormat format : {OutputFormat::png, OutputFormat::mp4}) {
    const ConversionResult result = convertItem(item, settingsFor(item, format));
    for (const double off : meanDifference(firstPictureRgb(folder, *result.blob), sdr)) EXPECT_LE(off, 32);
  }
}

// A stream of a format context made here, with the given colour properties
// and, when `compatibility` is set, a Dolby Vision record with that base.
struct StreamCase {
  const char* name;
  AVColorTransferCharacteristic transfer;
  AVColorSpace matrix;
  int compatibility;  // -1: no Dolby Vision record
  // Empty when the stream is to be treated as SDR.
  std::optional<AVColorTransferCharacteristic> expected;
};

TEST(HdrSignal, ComesFromTheTransferOrTheDolbyVisionBaseLayer) {
  // A Dolby Vision record outranks the stream's own transfer: 8.4 marked BT.2020 still gives HLG.
  // Base 4 means HLG and base 1 PQ, while 2 and 0 give no signal. RGB is not taken as HDR even
  // when marked PQ.
  const StreamCase cases[] = {
      {"HLG", AVCOL_TRC_ARIB_STD_B67, AVCOL_SPC_BT2020_NCL, -1, AVCOL_TRC_ARIB_STD_B67},
      {"PQ", AVCOL_TRC_SMPTE2084, AVCOL_SPC_BT2020_NCL, -1, AVCOL_TRC_SMPTE2084},
      {"BT.709", AVCOL_TRC_BT709, AVCOL_SPC_BT709, -1, std::nullopt},
      {"10-bit BT.2020 SDR", AVCOL_TRC_BT2020_10, AVCOL_SPC_BT2020_NCL, -1, std::nullopt},
      {"RGB marked PQ", AVCOL_TRC_SMPTE2084, AVCOL_SPC_RGB, -1, std::nullopt},
      {"Dolby Vision 8.4", AVCOL_TRC_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED, 4, AVCOL_TRC_ARIB_STD_B67},
      {"Dolby Vision 8.4 marked BT.2020", AVCOL_TRC_BT2020_10, AVCOL_SPC_BT2020_NCL, 4, AVCOL_TRC_ARIB_STD_B67},
      {"Dolby Vision 8.1", AVCOL_TRC_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED, 1, AVCOL_TRC_SMPTE2084},
      {"Dolby Vision 8.2 (SDR base)", AVCOL_TRC_BT709, AVCOL_SPC_BT709, 2, std::nullopt},
      {"Dolby Vision 5 (no compatible base)", AVCOL_TRC_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED, 0, std::nullopt},
  };
  for (const StreamCase& c : cases) {
    // The context only serves to own a stream; nothing is opened or read.
    OutputFormatContextPtr format(avformat_alloc_context());
    ASSERT_TRUE(format);
    AVStream* stream = avformat_new_stream(format.get(), nullptr);
    ASSERT_TRUE(stream);
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->color_trc = c.transfer;
    stream->codecpar->color_space = c.matrix;
    if (c.compatibility >= 0) {
      std::size_t size = 0;
      AVDOVIDecoderConfigurationRecord* record = av_dovi_alloc(&size);
      ASSERT_TRUE(record);
      // In the table, base 0 stands for profile 5 and the other bases for profile 8.
      record->dv_profile = c.compatibility == 0 ? 5 : 8;
      record->bl_present_flag = 1;
      record->rpu_present_flag = 1;
      record->dv_bl_signal_compatibility_id = static_cast<std::uint8_t>(c.compatibility);
      ASSERT_GE(av_stream_add_side_data(stream, AV_PKT_DATA_DOVI_CONF, reinterpret_cast<std::uint8_t*>(record), size),
                0);
    }
    const std::optional<HdrSignal> signal = hdrSignalOf(*stream);
    // Stops the test on a mismatch, because the code below reads the optional's value.
    ASSERT_EQ(signal.has_value(), c.expected.has_value()) << c.name;
    const ColourTags tags = outputColourTags(*stream);
    if (!signal) {
      // Without a signal the output keeps the source's transfer, so BT2020_10 stays BT2020_10. RGB
      // is the exception and becomes unspecified.
      EXPECT_EQ(tags.transfer, c.matrix == AVCOL_SPC_RGB ? AVCOL_TRC_UNSPECIFIED : c.transfer) << c.name;
      continue;
    }
    EXPECT_EQ(signal->transfer, *c.expected) << c.name;
    EXPECT_EQ(signal->primaries, AVCOL_PRI_BT2020) << c.name;  // unspecified: BT.2020
    EXPECT_EQ(signal->matrix, AVCOL_SPC_BT2020_NCL) << c.name;
    // Whatever the HDR source was, the output is described as BT.709 throughout.
    EXPECT_EQ(tags.primaries, AVCOL_PRI_BT709) << c.name;
    EXPECT_EQ(tags.transfer, AVCOL_TRC_BT709) << c.name;
    EXPECT_EQ(tags.matrix, AVCOL_SPC_BT709) << c.name;

    // A decoded frame takes the stream's transfer in place of its own SDR one.
    FramePtr frame = makeFrame();
    frame->color_trc = c.transfer;
    adoptHdrSignal(*frame, signal);
    EXPECT_TRUE(isHdrFrame(*frame)) << c.name;
    // A new frame has no matrix of its own and receives the signal's. In the table's HDR cases
    // both branches come to BT2020_NCL.
    EXPECT_EQ(frame->colorspace, c.matrix == AVCOL_SPC_UNSPECIFIED ? AVCOL_SPC_BT2020_NCL : c.matrix) << c.name;
  }
}

// 8-bit SDR video takes the same path as before: every frame drawn for a
// still is swscale's own conversion, byte for byte, and an MP4 keeps the
// source's colour description.
TEST(HdrToSdr, LeavesSdrVideoAsItWas) {
  TestFolder folder;
  // The SMPTE 170M tags differ from the BT.709 ones that converted HDR gets, so a clip sent down
  // the HDR path by mistake would be noticed.
  const Bytes clip = test::makeMedia(folder, "sdr.mp4",
                                     std::string(kPicture) +
                                         " -pix_fmt yuv420p -c:v libx264 -color_primaries smpte170m"
                                         " -color_trc smpte170m -colorspace smpte170m");
  ASSERT_FALSE(clip.empty());
  const auto file = std::make_shared<const Bytes>(clip);
  const Canvas drawn = renderVideoFrame(file, 0, 1);

  // The same frame decoded and converted by swscale here.
  MemoryInput input(clip, nullptr);
  ASSERT_GE(avformat_find_stream_info(input.get(), nullptr), 0);
  const AVStream& stream = *input->streams[0];
  CodecContextPtr decoder = openDecoder(stream, DecoderThreads::single);
  ASSERT_TRUE(decoder);
  FramePtr frame = makeFrame();
  PacketPtr packet = makePacket();
  // Asks for a frame first and feeds a packet only when there is none, since a decoder may need
  // several packets before its first picture.
  while (avcodec_receive_frame(decoder.get(), frame.get()) != 0) {
    if (av_read_frame(input.get(), packet.get()) < 0) {
      // A null packet marks the end of the input and makes the decoder hand out the frames it
      // still holds.
      avcodec_send_packet(decoder.get(), nullptr);
    } else {
      avcodec_send_packet(decoder.get(), packet.get());
      av_packet_unref(packet.get());
    }
  }
  // The scaler below is set up for this format and would misread the planes of another.
  ASSERT_EQ(frame->format, AV_PIX_FMT_YUV420P);
  // Byte equality holds only while the flags and colour details here give the same result as those
  // behind renderVideoFrame; a change on one side has to be made on both.
  SwsPtr scaler(sws_getContext(320, 240, AV_PIX_FMT_YUV420P, 320, 240, AV_PIX_FMT_BGRA,
                               SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
  ASSERT_TRUE(scaler);
  // The source is read as limited range (0) and written as full range (1). Brightness 0 and 1 <<
  // 16, which is 1.0 in 16.16 fixed point, for contrast and saturation leave the picture
  // unadjusted.
  sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(frame->colorspace), 0,
                           sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
  Bytes expected(320 * 240 * 4);
  std::uint8_t* rows[4] = {expected.data(), nullptr, nullptr, nullptr};
  const int strides[4] = {320 * 4, 0, 0, 0};
  sws_scale(scaler.get(), frame->data, frame->linesize, 0, 240, rows, strides);
  ASSERT_EQ(drawn.width(), 320);
  ASSERT_EQ(drawn.height(), 240);
  for (int y = 0; y < 240; ++y) {
    // Going row by row makes no assumption about how the canvas spaces its rows, and names the
    // first row that differs.
    ASSERT_EQ(0, std::memcmp(drawn.row(y), expected.data() + y * 320 * 4, 320 * 4)) << "row " << y;
  }

  const ConversionSource item = sourceOf(clip);
  const ConversionResult result = convertItem(item, settingsFor(item, OutputFormat::mp4));
  const auto output = test::probe(folder, *result.blob)["streams"][0];
  EXPECT_EQ(output["color_primaries"], "smpte170m");
  EXPECT_EQ(output["color_transfer"], "smpte170m");
  EXPECT_EQ(output["color_space"], "smpte170m");
}

}  // namespace
}  // namespace corvelo
