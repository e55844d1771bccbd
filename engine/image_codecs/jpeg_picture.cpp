// Decoding JPEG files with libjpeg-turbo straight into the canvas rows.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "engine/failure.hpp"
#include "engine/image_codecs/picture_decoders.hpp"
#include "engine/image/picture_limits.hpp"
#include "engine/image_codecs/picture_orientation.hpp"

namespace corvelo {
namespace {

// libjpeg reports fatal errors through error_exit, which must not return.
// The two steps below run under setjmp and hold no object with a destructor
// between setjmp and any longjmp; the decompressor lives in the caller's
// JpegDecode, whose destructor releases it on every path.
struct JpegDecode {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  std::jmp_buf jump{};
  bool created = false;
  int orientation = 1;

  JpegDecode() = default;
  JpegDecode(const JpegDecode&) = delete;
  JpegDecode& operator=(const JpegDecode&) = delete;
  ~JpegDecode() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

extern "C" void jpegErrorExit(j_common_ptr info) {
  std::longjmp(static_cast<JpegDecode*>(info->client_data)->jump, 1);
}
extern "C" void jpegQuietMessage(j_common_ptr) {}

bool readHeader(JpegDecode& d, const std::uint8_t* data, std::size_t size) {
  d.info.err = jpeg_std_error(&d.errors);
  d.errors.error_exit = jpegErrorExit;
  d.errors.output_message = jpegQuietMessage;
  jpeg_create_decompress(&d.info);
  d.info.client_data = &d;
  d.created = true;
  if (setjmp(d.jump)) return false;
  jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
  jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&d.info, TRUE);
  for (jpeg_saved_marker_ptr marker = d.info.marker_list; marker; marker = marker->next) {
    if (marker->marker != JPEG_APP0 + 1) continue;
    const int orientation = exifOrientation({marker->data, marker->data_length});
    if (orientation != 1) {
      d.orientation = orientation;
      break;
    }
  }
  const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
  d.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  return true;
}

// Adobe CMYK JPEGs store inverted inks; shown as R = C·K ÷ 255 and so on.
// Converts one row in place to opaque B, G, R, A.
void cmykRowToBgra(std::uint8_t* row, int width) {
  for (int x = 0; x < width; ++x, row += 4) {
    const unsigned c = row[0], m = row[1], y = row[2], k = row[3];
    row[0] = static_cast<std::uint8_t>((y * k + 127) / 255);
    row[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    row[2] = static_cast<std::uint8_t>((c * k + 127) / 255);
    row[3] = 255;
  }
}

// A damaged file decodes as far as it goes, as in a browser; the rest of
// the canvas stays transparent.
bool readPixels(JpegDecode& d, Canvas& canvas) {
  if (setjmp(d.jump)) return d.info.output_scanline > 0;
  jpeg_start_decompress(&d.info);
  if (static_cast<int>(d.info.output_width) != canvas.width() ||
      static_cast<int>(d.info.output_height) != canvas.height()) {
    return false;
  }
  const bool cmyk = d.info.out_color_space == JCS_CMYK;
  while (d.info.output_scanline < d.info.output_height) {
    JSAMPROW row = canvas.row(static_cast<int>(d.info.output_scanline));
    if (jpeg_read_scanlines(&d.info, &row, 1) != 1) break;
    if (cmyk) cmykRowToBgra(row, canvas.width());
  }
  jpeg_finish_decompress(&d.info);
  return true;
}

// The header, refused when it does not give a picture that may be held.
void readCheckedHeader(JpegDecode& decode, std::span<const std::uint8_t> bytes) {
  if (!readHeader(decode, bytes.data(), bytes.size())) throw Failure(kUndecodableText);
  if (decode.info.image_width <= 0 || decode.info.image_height <= 0) throw Failure(kUndecodableText);
  checkPhotoSize(decode.info.image_width, decode.info.image_height);
}

}  // namespace

FrameSize jpegPictureSize(std::span<const std::uint8_t> bytes) {
  JpegDecode decode;
  readCheckedHeader(decode, bytes);
  return uprightSize({static_cast<int>(decode.info.image_width), static_cast<int>(decode.info.image_height)},
                     decode.orientation);
}

Canvas decodeJpegPicture(std::span<const std::uint8_t> bytes, std::optional<FrameSize> cover) {
  JpegDecode decode;
  readCheckedHeader(decode, bytes);
  const std::int64_t width = decode.info.image_width;
  const std::int64_t height = decode.info.image_height;
  if (cover && cover->width > 0 && cover->height > 0) {
    // The stored picture is turned upright after decoding: a quarter turn
    // swaps which side has to cover which.
    const bool turned = decode.orientation >= 5;
    const std::int64_t needWidth = turned ? cover->height : cover->width;
    const std::int64_t needHeight = turned ? cover->width : cover->height;
    decode.info.scale_num = 1;
    decode.info.scale_denom = 1;
    for (const unsigned denom : {8u, 4u, 2u}) {
      // libjpeg rounds a scaled side up.
      if ((width + denom - 1) / denom >= needWidth && (height + denom - 1) / denom >= needHeight) {
        decode.info.scale_denom = denom;
        break;
      }
    }
  }
  // jpeg_start_decompress gives the scaled size the same way; readPixels
  // checks that it did.
  const std::int64_t denom = decode.info.scale_denom > 0 ? decode.info.scale_denom : 1;
  Canvas picture(static_cast<int>((width + denom - 1) / denom), static_cast<int>((height + denom - 1) / denom));
  const bool decoded = readPixels(decode, picture);
  picture.markDirty();
  if (!decoded) throw Failure(kUndecodableText);
  return orientUpright(std::move(picture), decode.orientation);
}

}  // namespace corvelo
