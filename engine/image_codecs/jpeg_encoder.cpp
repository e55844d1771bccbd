/*
 * Encodes a canvas as a JPEG in memory with libjpeg-turbo and turns the library's fatal errors
 * into a Failure. encodeJpeg owns the encoder state and the row buffer; compress runs the library
 * calls on them. A fatal error jumps back into compress, which returns false, so the exception is
 * thrown only after the library has been left.
 */
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>

#include "engine/failure.hpp"
#include "engine/image_codecs/picture_encoders.hpp"
#include "engine/image/pixel_rows.hpp"

namespace corvelo {
namespace {

// As with decoding, the compressor lives in the caller's JpegEncode, and the
// step under setjmp holds no object with a destructor.
struct JpegEncode {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  std::jmp_buf jump{};
  unsigned char* output = nullptr;
  unsigned long outputSize = 0;
  bool created = false;

  JpegEncode() = default;
  JpegEncode(const JpegEncode&) = delete;
  JpegEncode& operator=(const JpegEncode&) = delete;
  ~JpegEncode() {
    if (created) jpeg_destroy_compress(&info);
    std::free(output);
  }
};

// libjpeg does not expect error_exit to return, and client_data leads back to the JpegEncode whose
// jump buffer was set.
extern "C" void jpegEncodeErrorExit(j_common_ptr info) {
  std::longjmp(static_cast<JpegEncode*>(info->client_data)->jump, 1);
}
// Replaces the default handler, which prints libjpeg's messages to stderr.
extern "C" void jpegEncodeQuietMessage(j_common_ptr) {}

// `row` must hold width × 4 bytes. It comes in as a bare pointer because a longjmp past a live
// destructor is undefined behaviour.
bool compress(JpegEncode& e, const Canvas& canvas, int quality, std::uint8_t* row) {
  e.info.err = jpeg_std_error(&e.errors);
  e.errors.error_exit = jpegEncodeErrorExit;
  e.errors.output_message = jpegEncodeQuietMessage;
  jpeg_create_compress(&e.info);
  e.info.client_data = &e;
  e.created = true;
  // setjmp gives 0 when first called and 1 after a jump from jpegEncodeErrorExit.
  if (setjmp(e.jump)) return false;
  jpeg_mem_dest(&e.info, &e.output, &e.outputSize);
  e.info.image_width = static_cast<JDIMENSION>(canvas.width());
  e.info.image_height = static_cast<JDIMENSION>(canvas.height());
  e.info.input_components = 4;
  // The fourth byte of each pixel is ignored here, so transparency has to be resolved before a row
  // is written.
  e.info.in_color_space = JCS_EXT_BGRX;
  // The defaults depend on in_color_space, so it is set first; they also reset the quality, so
  // that is set afterwards.
  jpeg_set_defaults(&e.info);
  jpeg_set_quality(&e.info, quality, TRUE);
  jpeg_start_compress(&e.info, TRUE);
  while (e.info.next_scanline < e.info.image_height) {
    // Each row is laid over white on its way in: the white-backed copy,
    // one row at a time.
    overWhiteRow(canvas.row(static_cast<int>(e.info.next_scanline)), row, canvas.width());
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&e.info, rows, 1);
  }
  jpeg_finish_compress(&e.info);
  return true;
}

}  // namespace

Bytes encodeJpeg(const Canvas& canvas, int quality) {
  JpegEncode encode;
  Bytes row(static_cast<std::size_t>(canvas.width()) * 4);
  // A quality of 150 is taken as 100. An encode that reports success but leaves no bytes counts as
  // a failure too.
  if (!compress(encode, canvas, std::clamp(quality, 0, 100), row.data()) || !encode.output || encode.outputSize == 0) {
    throw Failure(kCannotEncodeText);
  }
  return Bytes(encode.output, encode.output + encode.outputSize);
}

}  // namespace corvelo
