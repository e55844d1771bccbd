#pragma once
// Still image files for the image tests, made at test time by ffmpeg and
// the codecs' own tools.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <libheif/heif.h>
#include <zlib.h>

#include "engine/probe/test_media.hpp"

namespace corvelo::test {

// An 8 × 4 picture: left half opaque red, right half fully transparent blue.
inline const char* kHalvesSource =
    "-f lavfi -i nullsrc=s=8x4 -vf "
    "\"format=rgba,geq=r='if(lt(X,4),255,0)':g=0:b='if(lt(X,4),0,255)':a='if(lt(X,4),255,0)'\" -frames:v 1";

// A 16 × 8 opaque picture: left half red, right half blue.
inline const char* kOpaqueHalvesSource =
    "-f lavfi -i nullsrc=s=16x8 -vf \"format=rgb24,geq=r='if(lt(X,8),255,0)':g=0:b='if(lt(X,8),0,255)'\" -frames:v 1";

// Runs a tool's command line; true when it succeeded.
inline bool runTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline bool haveTool(const std::string& name) { return runTool("command -v " + name); }

// A JPEG APP1 segment carrying only an EXIF orientation.
inline Bytes withOrientation(const Bytes& jpeg, int orientation) {
  const Bytes exif{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,  // TIFF header, IFD0 at 8
                   0, 1,                                                   // one entry
                   0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, static_cast<std::uint8_t>(orientation), 0, 0,
                   0, 0, 0, 0};  // no next IFD
  const auto length = static_cast<std::uint16_t>(exif.size() + 2);
  Bytes out{0xFF, 0xD8, 0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  out.insert(out.end(), exif.begin(), exif.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// Encodes an opaque 16 × 8 picture, red left and blue right, as HEIC with
// libheif's own HEVC encoder; empty when this libheif has none.
inline Bytes makeHeic() {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_image* image = nullptr;
  Bytes out;
  if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok &&
      heif_image_create(16, 8, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code == heif_error_Ok &&
      heif_image_add_plane(image, heif_channel_interleaved, 16, 8, 8).code == heif_error_Ok) {
    int stride = 0;
    std::uint8_t* rgb = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 16; ++x) {
        std::uint8_t* p = rgb + y * stride + x * 3;
        p[0] = x < 8 ? 255 : 0;
        p[1] = 0;
        p[2] = x < 8 ? 0 : 255;
      }
    }
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context*, const void* data, size_t size, void* userdata) {
      auto* bytes = static_cast<Bytes*>(userdata);
      bytes->insert(bytes->end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
      return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    if (heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok) {
      heif_context_write(context, &writer, &out);
    }
  }
  if (image) heif_image_release(image);
  if (encoder) heif_encoder_release(encoder);
  heif_context_free(context);
  return out;
}

// A PNG that is only a signature and a header: enough to know its size.
inline Bytes pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  png.insert(png.end(), {8, 6, 0, 0, 0});
  const auto crc = crc32(0, png.data() + 12, 17);
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(crc >> shift));
  return png;
}

}  // namespace corvelo::test
